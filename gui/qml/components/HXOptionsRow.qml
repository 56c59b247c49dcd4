import QtQuick 2.15
import ProtectionIssueInfo 1.0

// The buttons at the top right: the protection issues with their count, and the options menu.
Row {
    id: optionsRow
    property Item menu: null
    signal issueDialogRequested(var info)

    spacing: 20

    HXImgButton {
        id: notificationButton
        objectName: "notificationButton"
        width: 20
        height: 25
        enabled: protectionIssuesList.regularIssuesCount > 0
        source: settings.value("ui.options.icon.notification")
        contentColor: settings.value("ui.options.button.color")
        opacityNormal: Number(settings.value("ui.general.controls.enabled.opacity"))
        opacityHovered: Number(settings.value("ui.general.controls.hovered.opacity"))
        opacity: enabled ? 1 : Number(settings.value("ui.general.controls.disabled.opacity"))
        onClicked: {
            var info = issueInfo.createObject(optionsRow)
            protectionIssuesList.getTopRegularIssue(info)
            optionsRow.issueDialogRequested(info)
        }

        Rectangle {
            visible: protectionIssuesList.regularIssuesCount > 0
            width: 14
            height: 14
            radius: 7
            color: "red"
            x: parent.width - width / 2
            y: -width / 2 + 2
            Text {
                anchors.centerIn: parent
                text: protectionIssuesList.regularIssuesCount
                color: "white"
                font.family: fontManager.fontBoldFamily
                font.bold: true
                font.pixelSize: 10
            }
        }
    }

    HXImgButton {
        id: menuButton
        objectName: "menuButton"
        width: 20
        height: 25
        source: settings.value("ui.options.icon.menu")
        contentColor: settings.value("ui.options.button.color")
        opacityNormal: Number(settings.value("ui.general.controls.enabled.opacity"))
        opacityHovered: Number(settings.value("ui.general.controls.hovered.opacity"))
        onClicked: {
            if (optionsRow.menu !== null) {
                var corner = menuButton.mapToItem(optionsRow.menu, menuButton.width, menuButton.height + 2)
                optionsRow.menu.showMenu(Qt.point(corner.x, corner.y))
            }
        }
    }

    Component {
        id: issueInfo
        ProtectionIssueInfo { }
    }
}
