import QtQuick 2.15
import QtQuick.Controls 1.4
import CONNECTION_STATUS 1.0
import HXISOConverter 1.0
import "../../components"
import "../../components/styles"

// Updates, the proxy and the interface language.
Rectangle {
    id: tab
    property bool updating: false
    property string updateStatus: QT_TR_NOOP("Searching...")
    // How the last update failed, in words; empty after a success or before any update.
    property string updateFailure: ""
    property bool online: diagnosticHandler.getNetworkStatus() === 1
    property var proxyDialog: null

    color: settings.value("ui.settings.tabview.color")

    // The last update as text: "Not updated yet" for the zero date, else the localised date
    // with its first word in bold capitals.
    function lastUpdateText() {
        var date = config.getDateTime("update.lastupdate.datetime")
        if (!(date instanceof Date) || isNaN(date.getTime()) || date.getTime() <= Date.UTC(1582, 9, 15)) {
            return qsTr("Not updated yet") + application.emptyString
        }
        var text = converter.getLocalizedDateString(Qt.locale(converter.toISO_639_1(config.getString("product.language"))), date)
        var space = text.indexOf(" ")
        return space === -1 ? "<b>" + text.toUpperCase() + "</b>"
                            : "<b>" + text.substring(0, space).toUpperCase() + "</b>" + text.substring(space)
    }
    function readDate() {
        lastUpdate.text = lastUpdateText()
    }

    Component.onCompleted: readDate()

    ISOConverter {
        id: converter
    }
    Connections {
        target: notification
        function onUpdateSearchingNotify() { tab.updateStatus = QT_TR_NOOP("Searching...") }
        function onUpdateDetectingNotify() { tab.updateStatus = QT_TR_NOOP("Detecting...") }
        function onUpdateApplyingNotify() { tab.updateStatus = QT_TR_NOOP("Updating...") }
        function onUpdateFailedNotify(failure) {
            // The values of the service's UpdateFailure.
            var texts = [QT_TR_NOOP("The update failed"), QT_TR_NOOP("No update source could be reached"),
                         QT_TR_NOOP("The update was refused: its signature is not valid"),
                         QT_TR_NOOP("There is not enough disk space for the update")]
            tab.updateFailure = texts[failure] !== undefined ? texts[failure] : texts[0]
        }
        function onUpdatedNotify(result) {
            if (!result) {
                console.warn("Last update failed.")
                if (tab.updateFailure === "") {
                    tab.updateFailure = QT_TR_NOOP("The update failed")
                }
            } else {
                tab.updateFailure = ""
            }
            tab.updating = false
            tab.readDate()
        }
        function onConnectionStatusNotify(status) { tab.online = status === 1 }
    }
    Connections {
        target: application
        function onServiceConnected() { tab.readDate() }
        function onLanguageChanged() { tab.readDate() }
    }

    ScrollView {
        anchors.fill: parent
        anchors.topMargin: 25
        anchors.bottomMargin: 25
        anchors.rightMargin: 8
        horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff
        style: HXVScrollViewStyle { }
        Column {
            x: 30
            width: tab.width - 70
            spacing: 33
            Column {
                visible: application.updateSupported
                spacing: 10
                Text {
                    // Longer translations shrink to the tab's width.
                    width: tab.width - 70
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 14
                    text: qsTr("AUTO-UPDATES") + application.emptyString
                    font.family: fontManager.fontLightFamily
                    font.pixelSize: 22
                    color: settings.value("ui.text.info.common.color")
                }
                Column {
                    visible: !tab.updating
                    spacing: 10
                    Text {
                        text: qsTr("LAST UPDATED") + application.emptyString
                        font.family: fontManager.fontLightFamily
                        font.pixelSize: 20
                        color: settings.value("ui.text.info.common.color")
                    }
                    Text {
                        id: lastUpdate
                        objectName: "lastUpdate"
                        textFormat: Text.StyledText
                        font.family: fontManager.fontLightFamily
                        font.pixelSize: 28
                        color: settings.value("ui.text.info.common.color")
                    }
                    HXTxtButton {
                        objectName: "updateNow"
                        width: 260
                        height: 38
                        text: qsTr("UPDATE NOW") + application.emptyString
                        onClicked: {
                            tab.updateStatus = QT_TR_NOOP("Searching...")
                            tab.updateFailure = ""
                            tab.updating = true
                            updateHandler.updateNow()
                        }
                    }
                }
                // The update's progress while it runs; after a failure, its reason.
                Row {
                    visible: tab.updating || tab.updateFailure !== ""
                    spacing: 15
                    AnimatedImage {
                        id: updatingImage
                        visible: tab.updating
                        width: Number(settings.value("ui.settings.updating.size"))
                        height: width
                        source: tab.updating ? settings.value("ui.settings.updating") : ""
                        playing: tab.updating
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        objectName: "updateStatus"
                        width: tab.width - 70 - (tab.updating ? updatingImage.width + 15 : 0)
                        wrapMode: Text.WordWrap
                        text: qsTr(tab.updating ? tab.updateStatus : tab.updateFailure) + application.emptyString
                        font.family: fontManager.fontLightFamily
                        font.pixelSize: 28
                        color: settings.value("ui.text.info.common.color")
                    }
                }
            }
            Column {
                spacing: 10
                Text {
                    text: qsTr("PROXY CONFIGURATION") + application.emptyString
                    font.family: fontManager.fontLightFamily
                    font.pixelSize: 20
                    color: settings.value("ui.text.info.common.color")
                }
                Text {
                    width: Math.min(510, tab.width - 70)
                    wrapMode: Text.WordWrap
                    textFormat: Text.StyledText
                    text: (tab.online ? qsTr("Your computer <b>is correctly connected to the internet.</b>")
                                      : qsTr("Your computer <b>doesn't seem to have an Internet connection</b> at the moment."))
                          + application.emptyString
                    font.family: fontManager.fontLightFamily
                    font.pixelSize: 18
                    color: settings.value("ui.text.info.common.color")
                }
                TextMetrics {
                    id: changeProxyText
                    font.family: fontManager.fontRegularFamily
                    font.pixelSize: 14
                    text: qsTr("CHANGE PROXY SETTINGS ...") + application.emptyString
                }
                HXTxtButton {
                    objectName: "changeProxy"
                    // As wide as a longer translation needs, within the tab.
                    width: Math.min(tab.width - 70, Math.max(260, changeProxyText.advanceWidth + 40))
                    height: 38
                    text: qsTr("CHANGE PROXY SETTINGS ...") + application.emptyString
                    onClicked: {
                        if (tab.proxyDialog !== null) {
                            tab.proxyDialog.raise()
                            return
                        }
                        var component = Qt.createComponent("qrc:/qml/windows/ProxyDialog.qml")
                        if (component.status !== Component.Ready) {
                            console.error("Cannot create the proxy dialog: " + component.errorString())
                            return
                        }
                        tab.proxyDialog = component.createObject(tab)
                        tab.proxyDialog.Component.destruction.connect(function() { tab.proxyDialog = null })
                        tab.proxyDialog.show()
                    }
                }
            }
            Column {
                spacing: 10
                Text {
                    text: qsTr("LANGUAGE") + application.emptyString
                    font.family: fontManager.fontLightFamily
                    font.pixelSize: 22
                    color: settings.value("ui.text.info.common.color")
                }
                HXLanguagesComboBox {
                    objectName: "languageBox"
                    width: Math.min(370, tab.width - 70)
                    height: 38
                    currentCode: config.getString("product.language")
                    onChangeActiveLanguage: function(code) { config.setString("product.language", code) }
                }
            }
        }
    }
}
