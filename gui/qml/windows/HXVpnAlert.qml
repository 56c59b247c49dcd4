import QtQuick 2.15
import "../components"
import "../components/styles"

// Tells the user that the VPN could not authenticate and offers to log in again.
HXWindow {
    id: alert
    objectName: "vpnAlert"
    property int errorCode: 0
    property string message: qsTr("You need to enter your credentials to continue using the vpn.") + application.emptyString

    title: " "
    width: Number(settings.value("ui.window.warning.width"))
    height: Number(settings.value("ui.window.warning.height"))
    color: settings.value("ui.mainscreen.background.color")
    flags: Qt.Dialog | Qt.FramelessWindowHint
    selfDestroying: true

    Rectangle {
        id: bar
        width: parent.width
        height: 25
        color: settings.value("ui.mainscreen.background.color")
        HXImgButton {
            id: closeButton
            anchors.right: parent.right
            anchors.rightMargin: 15
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            source: settings.value("ui.screens.close.button")
            contentColor: settings.value("ui.text.info.common.color")
            onClicked: alert.closeWindow()
        }
        HXImage {
            anchors.right: closeButton.left
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: Number(settings.value("ui.vpn.alert.logo.width"))
            height: Number(settings.value("ui.vpn.alert.logo.height"))
            source: settings.value("ui.window.tivor.logo")
            opacity: 0.8
        }
    }
    Rectangle {
        id: panel
        anchors.top: bar.bottom
        width: parent.width
        height: 50
        color: settings.value("ui.tiles.license.color")
        Rectangle {
            id: circle
            x: 15
            anchors.verticalCenter: parent.verticalCenter
            width: 60
            height: 60
            radius: 30
            color: settings.value("ui.button.bright.background.color")
            HXImage {
                anchors.centerIn: parent
                width: 45
                height: 45
                source: settings.value("ui.vpn.image")
                color: settings.value("ui.tiles.license.color")
            }
        }
        Text {
            anchors.left: circle.right
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("ERROR CONNECTING THE VPN") + application.emptyString
            font.family: fontManager.fontRegularFamily
            font.pixelSize: 20
            color: settings.value("ui.vpn.alert.panel.info.color")
        }
    }
    Text {
        anchors.top: panel.bottom
        anchors.topMargin: 25
        anchors.left: parent.left
        anchors.leftMargin: 85
        anchors.right: parent.right
        anchors.rightMargin: 20
        wrapMode: Text.WordWrap
        text: alert.message
        font.family: fontManager.fontLightFamily
        font.pixelSize: 16
        color: settings.value("ui.text.info.common.color")
    }
    HXTxtButton {
        id: authenticate
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 25
        anchors.horizontalCenter: parent.horizontalCenter
        height: 25
        width: label.implicitWidth + 20
        text: qsTr("AUTHENTICATE") + application.emptyString
        onClicked: {
            alert.closeWindow()
            vpn.login()
        }
        Text {
            id: label
            visible: false
            text: authenticate.text
            font.family: fontManager.fontRegularFamily
            font.pixelSize: 14
        }
    }
}
