import QtQuick 2.15
import "../components"
import "../../js/GlobalData.js" as GData

// The settings: a vertical tab bar and the current tab's page.
Rectangle {
    id: settingsScreen
    objectName: "settingsScreen"
    // The tab shown; other screens set it to open a given tab. One it does not have opens the first.
    property int tabIndex: 0
    readonly property var tabs: {
        var list = [
            { "title": QT_TR_NOOP("GENERAL"), "page": "qrc:/qml/screens/settings/GeneralTab.qml", "icon": "ui.settings.icon.general" },
            { "title": QT_TR_NOOP("ANTIVIRUS"), "page": "qrc:/qml/screens/settings/AntivirusTab.qml", "icon": "ui.settings.icon.antivirus" },
            { "title": QT_TR_NOOP("SAFE BROWSING"), "page": "qrc:/qml/screens/settings/SafeNavigationTab.qml", "icon": "ui.settings.icon.safenavigation" }
        ]
        if (GData.isOn(settings.value("ui.show.vpn.config")) && vpn.isSupported && config.getBool("module.vpn.available")) {
            list.push({ "title": QT_TR_NOOP("VPN"), "page": "qrc:/qml/screens/settings/VPNTab.qml", "icon": "ui.vpn.image" })
        }
        return list
    }
    readonly property int currentTab: tabIndex >= 0 && tabIndex < tabs.length ? tabIndex : 0
    property var pages: ({})

    color: settings.value("ui.mainscreen.background.color")

    onCurrentTabChanged: showPage()
    Component.onCompleted: showPage()

    // Pages are made when first shown and kept; each showing re-reads its controls.
    function showPage() {
        for (var key in pages) {
            pages[key].visible = false
        }
        var page = pages[currentTab]
        if (page === undefined) {
            var component = Qt.createComponent(tabs[currentTab].page)
            if (component.status !== Component.Ready) {
                console.error("Cannot create " + tabs[currentTab].page + ": " + component.errorString())
                return
            }
            page = component.createObject(pageArea, { "width": pageArea.width, "height": pageArea.height })
            var all = pages
            all[currentTab] = page
            pages = all
        } else if (page.update !== undefined) {
            page.update()
        }
        page.visible = true
    }

    Row {
        anchors.fill: parent
        spacing: 5
        Rectangle {
            id: tabBar
            width: 352
            height: parent.height
            color: settings.value("ui.settings.tab.background.color")
            Column {
                y: 38
                x: 4
                spacing: 9
                Repeater {
                    model: settingsScreen.tabs
                    Rectangle {
                        objectName: "settingsTab" + index
                        width: tabBar.width - 8
                        height: 74
                        color: index === settingsScreen.currentTab ? settings.value("ui.settings.tab.active.color") : "transparent"
                        HXImage {
                            id: tabIcon
                            x: 30
                            width: 52
                            height: 46
                            anchors.verticalCenter: parent.verticalCenter
                            source: {
                                var source = settings.value(modelData.icon)
                                if (source === undefined || source === "") {
                                    console.warn("No img source for this title: " + modelData.title)
                                    return ""
                                }
                                return source
                            }
                            color: settings.value("ui.buttons.background.color")
                        }
                        Text {
                            anchors.left: tabIcon.right
                            anchors.leftMargin: 12
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr(modelData.title) + application.emptyString
                            wrapMode: Text.WordWrap
                            font.family: fontManager.fontRegularFamily
                            font.pixelSize: 20
                            color: settings.value("ui.text.info.common.color")
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: settingsScreen.tabIndex = index
                        }
                    }
                }
            }
        }
        Item {
            id: pageArea
            implicitWidth: 592
            width: parent.width - tabBar.width - 5
            height: parent.height
        }
    }
}
