import QtQuick 2.15
import ".."
import "../styles"

// The critical protection issues, each with its fix button and its help link. The list keeps
// the pointer, so clicking it does not open the statistics.
ListView {
    id: issues
    readonly property string accent: settings.value("ui.statistics.tile.criticalissue.accent.color")

    spacing: 10
    interactive: false
    model: protectionIssuesList.criticalIssues

    MouseArea {
        anchors.fill: parent
        z: -1
    }

    delegate: Column {
        width: issues.width
        Item { width: 1; height: 5 }
        Text {
            width: parent.width
            text: modelData.title
            wrapMode: Text.WordWrap
            font.family: fontManager.fontBoldFamily
            font.bold: true
            font.pixelSize: 16
            color: issues.accent
        }
        Item { width: 1; height: 5 }
        Text {
            width: parent.width
            text: modelData.subtitle
            wrapMode: Text.WordWrap
            font.family: fontManager.fontRegularFamily
            font.pixelSize: 14
            color: issues.accent
        }
        Item { width: 1; height: 10 }
        Row {
            spacing: 20
            HXTxtButton {
                id: fixButton
                visible: modelData.actionNamesList.length > 0
                height: 30
                width: Math.max(270, fixMetrics.width + 15)
                text: modelData.actionNamesList.length > 0 ? modelData.actionNamesList[0] : ""
                style: Component {
                    HXTxtButtonStyle {
                        backgroundColor: "transparent"
                        borderWidth: Number(settings.value("ui.buttons.border.width"))
                        borderColor: issues.accent
                        borderOpacity: 1
                        textColor: issues.accent
                    }
                }
                onClicked: modelData.execAction(0)
                TextMetrics {
                    id: fixMetrics
                    font.family: fontManager.fontRegularFamily
                    font.pixelSize: 14
                    text: fixButton.text
                }
            }
            HXLinkLabel {
                visible: modelData.actionNamesList.length > 1
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.actionNamesList.length > 1 ? modelData.actionNamesList[1] : ""
                font.pixelSize: 14
                color: issues.accent
                onClicked: modelData.execAction(1)
            }
        }
        Item { width: 1; height: 5 }
    }
}
