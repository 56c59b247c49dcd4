import QtQuick 2.15
import QtQuick.Controls 1.4
import "../components"
import "../components/styles"

// The proxy settings, written together on "OK". The stored password is never read back: the
// field starts empty and the password is written only when the user typed one.
HXConfirmDialog {
    id: proxyDialog
    objectName: "proxyDialog"
    property bool passwordTyped: false
    // Digits that can still become a port: up to four, or five up to 65535.
    readonly property var portPattern: /^(\d{0,4}|[0-5]\d{4}|6[0-4]\d{3}|65[0-4]\d{2}|655[0-2]\d|6553[0-5])$/

    title: qsTr("Change Proxy Settings") + application.emptyString
    width: 420
    height: Number(settings.value("ui.window.proxy.settings.height"))
    panelHeight: height - 70
    acceptText: qsTr("OK") + application.emptyString
    cencelText: qsTr("CANCEL") + application.emptyString
    btnWidth: 150
    selfDestroying: true
    acceptBtnEnabled: !enableRow.button.on || hostField.text.length > 0
    questionLabel.visible: false

    function save() {
        var transaction = Number(config.getUInt64("proxy.transaction.id"))
        config.setString("proxy.host", hostField.text)
        config.setUInt64("proxy.port", portField.text === "" ? 0 : parseInt(portField.text, 10))
        config.setString("proxy.user", userField.text)
        if (passwordTyped) {
            config.setString("proxy.password", passwordField.text)
        }
        config.setBool("proxy.enabled", enableRow.button.on)
        config.setUInt64("proxy.transaction.id", transaction + 1)
    }

    onAccepted: {
        save()
        closeWindow()
    }

    panelContent: Column {
        anchors.fill: parent
        anchors.margins: 15
        spacing: 10
        HXSettingsRow {
            id: enableRow
            objectName: "proxyEnableRow"
            width: parent.width
            text: qsTr("Enable proxy") + application.emptyString
            font.family: fontManager.fontRegularFamily
            font.pixelSize: 22
            btnChecked: config.getBool("proxy.enabled")
        }
        Text {
            text: qsTr("Use the following proxy settings:") + application.emptyString
            font.family: fontManager.fontLightFamily
            font.pixelSize: 16
            color: settings.value("ui.text.info.common.color")
        }
        Grid {
            columns: 2
            rowSpacing: 10
            columnSpacing: 10
            enabled: enableRow.button.on
            opacity: enabled ? 1 : 0.5
            Text {
                text: qsTr("Proxy:") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 16
                color: settings.value("ui.text.info.common.color")
            }
            TextField {
                id: hostField
                objectName: "proxyHost"
                width: 250
                text: config.getString("proxy.host")
                style: HXTextFieldStyle { }
            }
            Text {
                text: qsTr("Port:") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 16
                color: settings.value("ui.text.info.common.color")
            }
            TextField {
                id: portField
                objectName: "proxyPort"
                width: 75
                text: {
                    var port = Number(config.getUInt64("proxy.port"))
                    return port > 0 ? String(port) : ""
                }
                validator: RegExpValidator { regExp: proxyDialog.portPattern }
                style: HXTextFieldStyle { }
            }
            Text {
                text: qsTr("User Name:") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 16
                color: settings.value("ui.text.info.common.color")
            }
            TextField {
                id: userField
                objectName: "proxyUser"
                width: 250
                maximumLength: 250
                placeholderText: qsTr("Proxy User") + application.emptyString
                text: config.getString("proxy.user")
                style: HXTextFieldStyle { }
            }
            Text {
                text: qsTr("Password:") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 16
                color: settings.value("ui.text.info.common.color")
            }
            TextField {
                id: passwordField
                objectName: "proxyPassword"
                width: 250
                maximumLength: 250
                echoMode: TextInput.Password
                placeholderText: qsTr("Proxy Password") + application.emptyString
                style: HXTextFieldStyle { }
                onTextChanged: proxyDialog.passwordTyped = true
            }
        }
    }
}
