import QtQuick 2.15
import QtQuick.Controls 1.4
import TivorURLRedirector 1.0
import "../components"
import "../components/styles"

// Asks for the account password the service requested and hands it to the VPN's login. The
// password goes to the back-end only: it is never logged.
HXWindow {
    id: passwordWindow
    objectName: "passwordWindow"
    property string source: ""
    property bool relogin: false
    // "form", "waiting" or "error".
    property string view: "form"
    property bool sent: false
    property string errorMessage: ""
    // The account the service asked the password of; the form says it exists only when known.
    readonly property string accountEmail: config.getString("product.license.user.email")

    title: productTypeHandler.productName
    width: Number(settings.value("ui.window.zazodizoz.dialog.width"))
    height: Number(settings.value("ui.window.zazodizoz.dialog.height"))
    color: settings.value("ui.mainscreen.background.color")
    selfDestroying: true

    function send() {
        var password = passwordField.text.trim()
        if (password.length === 0 || emailField.text.length === 0) {
            console.log("Attempt to send an empty parameter (email/password).")
            return
        }
        sent = true
        view = "waiting"
        vpn.login(password)
    }

    Connections {
        target: notification
        function onStsLoginCompleted(success) {
            if (!passwordWindow.sent) {
                return
            }
            passwordWindow.sent = false
            if (success) {
                passwordWindow.closeWindow()
            } else {
                passwordWindow.errorMessage = qsTr("Generic error.") + application.emptyString
                passwordWindow.view = "error"
            }
        }
    }
    TivorURLRedirector {
        id: accountLinks
    }

    Column {
        visible: passwordWindow.view === "form"
        y: 32
        width: parent.width
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("ENTER YOUR PASSWORD") + application.emptyString
            font.family: fontManager.fontRegularFamily
            font.pixelSize: 24
            color: settings.value("ui.text.info.common.color")
        }
        Text {
            visible: passwordWindow.accountEmail !== ""
            width: parent.width * 0.825
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            lineHeight: 1.2
            text: qsTr("The email address is already associated with an account. Please, enter your password.") + application.emptyString
            font.family: fontManager.fontLightFamily
            font.pixelSize: 14
            color: settings.value("ui.text.info.common.color")
        }
        TextField {
            id: emailField
            objectName: "emailField"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 260
            height: 23
            text: passwordWindow.accountEmail
            style: HXTextFieldStyle { font: Qt.font({ family: fontManager.fontLightFamily, pixelSize: 14 }) }
            onAccepted: passwordWindow.send()
        }
        TextField {
            id: passwordField
            objectName: "passwordField"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 260
            height: 23
            echoMode: TextInput.Password
            placeholderText: "*********"
            focus: true
            style: HXTextFieldStyle { font: Qt.font({ family: fontManager.fontLightFamily, pixelSize: 14 }) }
            onAccepted: passwordWindow.send()
        }
    }
    Column {
        visible: passwordWindow.view === "waiting"
        y: 50
        width: parent.width
        spacing: 20
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("CONNECTING") + application.emptyString
            font.family: fontManager.fontRegularFamily
            font.pixelSize: 24
            color: settings.value("ui.text.info.common.color")
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Please wait while %1 connects.").arg(productTypeHandler.productName) + application.emptyString
            font.family: fontManager.fontLightFamily
            font.pixelSize: 14
            color: settings.value("ui.text.info.common.color")
        }
        AnimatedImage {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Number(settings.value("ui.window.activate.license.updating.size"))
            height: width
            source: passwordWindow.view === "waiting" ? settings.value("ui.window.activate.license.updating.source") : ""
        }
    }
    Column {
        visible: passwordWindow.view === "error"
        y: 40
        width: parent.width
        spacing: 14
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("ERROR!") + application.emptyString
            font.family: fontManager.fontRegularFamily
            font.pixelSize: 24
            color: settings.value("ui.text.info.common.color")
        }
        Text {
            width: parent.width / 2
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            lineHeight: 1.15
            text: qsTr("The login could not be completed: %1").arg(passwordWindow.errorMessage) + application.emptyString
            font.family: fontManager.fontLightFamily
            font.pixelSize: 14
            color: settings.value("ui.text.info.common.color")
        }
        HXLinkLabel {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("HELP FOR THIS PROBLEM") + application.emptyString
            font.pixelSize: 16
            color: settings.value("ui.window.activate.license.button.background.color")
            onClicked: accountLinks.redirectTo("MyAccHelp", { "ErrorCode": 0 })
        }
    }

    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 45
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20
        visible: passwordWindow.view !== "waiting"
        HXTxtButton {
            width: 180
            height: 28
            text: (passwordWindow.view === "error" ? qsTr("BACK") : qsTr("CONTINUE")) + application.emptyString
            onClicked: {
                if (passwordWindow.view === "error") {
                    passwordWindow.view = "form"
                } else {
                    passwordWindow.send()
                }
            }
        }
        HXTxtButton {
            width: 180
            height: 28
            text: qsTr("CLOSE") + application.emptyString
            onClicked: passwordWindow.closeWindow()
        }
    }
    HXLinkLabel {
        visible: passwordWindow.view === "form"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("Problems with your account?") + application.emptyString
        font.pixelSize: 13
        onClicked: accountLinks.redirectTo("MyAccHelp")
    }
}
