import QtQuick 2.15
import QtQuick.Controls 1.4
import ReportModels 1.0
import HXSortFilterProxyModel 1.0
import "../components"
import "../components/tiles"
import "../components/styles"

// What web protection did: its switch, the web counters and the last blocked links.
Rectangle {
    id: safeNavigation
    objectName: "safeNavigationScreen"
    readonly property string textColor: settings.value("ui.tiles.text.color")

    color: settings.value("ui.tiles.activated.color")

    function readLinks() {
        links.retrieveData()
        links.updateData()
        proxy.source = links.rowCount() > 0 ? links : null
        proxy.sortRole = "date_origin"
    }

    Component.onCompleted: {
        urlSwitch.state = config.getBool("protection.url.malware.enable") ? "on" : "off"
        readLinks()
    }
    Connections {
        target: serviceReport
        function onBlockedUrlCountChanged() {
            safeNavigation.readLinks()
        }
    }

    ReportModel {
        id: links
        info: ["url", "url_type", "date"]
        type: ["url"]
        amount: 4
    }
    SortFilterProxyModel {
        id: proxy
        sortOrder: Qt.DescendingOrder
    }

    HXImgButton {
        x: 10
        y: 10
        width: 25
        height: 25
        source: settings.value("ui.screens.close.button")
        contentColor: safeNavigation.textColor
        onClicked: tileBoard.popupBack()
    }

    Item {
        id: header
        y: 40
        width: parent.width
        height: Number(settings.value("ui.tiles.icon.height"))
        HXImage {
            id: icon
            x: 70
            width: Number(settings.value("ui.tiles.icon.width"))
            height: Number(settings.value("ui.tiles.icon.height"))
            source: settings.value("ui.tiles.icon.acivation")
            color: settings.value("ui.buttons.background.color")
        }
        Column {
            anchors.left: icon.right
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: qsTr("SAFE BROWSING") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 20
                color: safeNavigation.textColor
            }
            Text {
                text: (urlSwitch.on ? qsTr("ACTIVATED") : qsTr("NOT ACTIVATED")) + application.emptyString
                font.family: fontManager.fontBoldFamily
                font.bold: true
                font.pixelSize: 26
                color: safeNavigation.textColor
            }
        }
        HXSwitchButton {
            id: urlSwitch
            objectName: "urlSwitch"
            anchors.right: parent.right
            anchors.rightMargin: 44
            anchors.verticalCenter: parent.verticalCenter
            onChecked: reset(config.setBool("protection.url.malware.enable", true))
            onUnchecked: reset(config.setBool("protection.url.malware.enable", false))
        }
    }

    Row {
        id: counters
        x: 70
        anchors.top: header.bottom
        anchors.topMargin: 30
        width: parent.width - 140
        Repeater {
            model: [
                { "label": QT_TR_NOOP("Blocked URLs"), "value": serviceReport.blockedUrlCount },
                { "label": QT_TR_NOOP("Malware"), "value": serviceReport.maliciousCount },
                { "label": QT_TR_NOOP("Phishing and fraud"), "value": serviceReport.phishFraudCount }
            ]
            HXStatisticColumn {
                columnWidth: counters.width / 3
                value: modelData.value
                label: qsTr(modelData.label) + application.emptyString
                spacing: -5
                labelFont.family: fontManager.fontRegularFamily
                labelFont.pixelSize: 14
                labelLineHeight: 0.8
                counterColor: safeNavigation.textColor
                labelColor: safeNavigation.textColor
            }
        }
    }

    Item {
        id: lastLinks
        x: 70
        width: parent.width - 140
        anchors.top: counters.bottom
        anchors.topMargin: 40
        height: 38
        Text {
            anchors.left: parent.left
            anchors.right: fullReport.left
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("LAST BLOCKED LINKS") + application.emptyString
            wrapMode: Text.WordWrap
            font.family: fontManager.fontLightFamily
            font.pixelSize: 24
            color: safeNavigation.textColor
        }
        HXTxtButton {
            id: fullReport
            anchors.right: parent.right
            width: 238
            height: 38
            text: qsTr("SEE THE FULL REPORT") + application.emptyString
            onClicked: appWindow.showReport(["url"])
        }
    }

    Rectangle {
        x: 70
        width: parent.width - 140
        anchors.top: lastLinks.bottom
        anchors.topMargin: 15
        height: 182
        color: settings.value("ui.screens.finderscan.background.color")
        opacity: 0.5
    }
    Column {
        x: 70
        width: parent.width - 140
        anchors.top: lastLinks.bottom
        anchors.topMargin: 15
        height: 182
        clip: true
        Repeater {
            model: proxy
            Item {
                width: parent.width
                height: 45
                readonly property string dateText: model.date === undefined ? "" : String(model.date)
                readonly property int space: dateText.indexOf(" ")
                Text {
                    id: dateCell
                    anchors.right: parent.right
                    anchors.rightMargin: 2
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.StyledText
                    text: parent.space === -1 ? "<b>" + parent.dateText.toUpperCase() + "</b>"
                          : "<b>" + parent.dateText.substring(0, parent.space).toUpperCase() + "</b>" + parent.dateText.substring(parent.space)
                    font.family: fontManager.fontRegularFamily
                    font.pixelSize: 18
                    color: settings.value("ui.text.info.common.color")
                }
                Text {
                    x: 2
                    width: (parent.width - Math.max(140, dateCell.width + 25)) * 0.8
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.url === undefined ? "" : model.url
                    elide: Text.ElideMiddle
                    font.family: fontManager.fontRegularFamily
                    font.pixelSize: 18
                    color: settings.value("ui.text.info.common.color")
                }
                Text {
                    x: 2 + (parent.width - Math.max(140, dateCell.width + 25)) * 0.8
                    width: (parent.width - Math.max(140, dateCell.width + 25)) * 0.2
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.url_type === undefined ? "" : model.url_type
                    elide: Text.ElideRight
                    font.family: fontManager.fontRegularFamily
                    font.pixelSize: 18
                    color: settings.value("ui.text.info.common.color")
                }
            }
        }
    }
}
