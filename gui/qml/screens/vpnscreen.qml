import QtQuick 2.15
import VPN 1.0
import HXISOConverter 1.0
import TivorURLRedirector 1.0
import "../components"
import "../../js/GlobalData.js" as GData

// The VPN: log in, connect to a country, disconnect, and the data used.
Rectangle {
    id: vpnScreen
    objectName: "vpnScreen"
    property bool changingState: vpn.realState === VPN.VPN_STATE_CONNECTING || vpn.realState === VPN.VPN_STATE_DISCONNECTING
                                 || vpn.loginInProgress
    property bool loginNeeded: vpn.realState < VPN.VPN_STATE_DISCONNECTED
    property string status: ""
    property string currentCountry: ""
    property bool serviceUp: application.isServiceConnected()
    readonly property string textColor: settings.value("ui.text.info.common.color")

    color: settings.value("ui.vpn.screen.background.color")

    // The state text for the back-end's state; the button's state follows.
    function stateText(state, country, loginInProgress) {
        if (loginInProgress) {
            return QT_TR_NOOP("CONNECTING...")
        }
        switch (state) {
        case VPN.VPN_STATE_CONNECTED:
            return "CONNECTED"
        case VPN.VPN_STATE_CONNECTING:
            return QT_TR_NOOP("CONNECTING...")
        case VPN.VPN_STATE_DISCONNECTING:
            return QT_TR_NOOP("DISCONNECTING...")
        }
        return QT_TR_NOOP("DISCONNECTED")
    }
    function update() {
        currentCountry = vpn.getCountry()
        var key = stateText(vpn.realState, currentCountry, vpn.loginInProgress)
        status = key === "CONNECTED" ? qsTr("CONNECTED (%1)").arg(converter.getCountryName(currentCountry)) : qsTr(key)
    }

    Component.onCompleted: update()

    ISOConverter {
        id: converter
    }
    TivorURLRedirector {
        id: vpnLinks
    }
    Connections {
        target: application
        function onServiceConnected() { vpnScreen.serviceUp = true }
        function onServiceDisconnected() { vpnScreen.serviceUp = false }
        // The status is a text built once per change: a new language builds it again.
        function onLanguageChanged() { vpnScreen.update() }
    }
    Connections {
        target: vpn
        function onError(error) {
            if (error === VPN.VPN_CONNECTION_FAILED) {
                vpnScreen.serviceUp = false
            } else if (error === VPN.VPN_AUTHENTICATION_FAILED || error === VPN.VPN_LOGIN_FAILED) {
                vpnScreen.loginNeeded = true
                vpnScreen.changingState = false
                vpnScreen.update()
            }
        }
        function onConnectionChanging(isConnection) {
            vpnScreen.changingState = true
            vpnScreen.status = (isConnection ? qsTr("CONNECTING...") : qsTr("DISCONNECTING...")) + application.emptyString
        }
        function onConnectedChanged() {
            vpnScreen.changingState = false
            vpnScreen.update()
        }
        function onVpnLoginSuccess() {
            vpnScreen.changingState = false
            vpnScreen.loginNeeded = false
            vpnScreen.update()
        }
        function onLoginInProgressChanged() {
            if (vpn.loginInProgress) {
                vpnScreen.changingState = true
                vpnScreen.status = qsTr("CONNECTING...") + application.emptyString
            }
        }
        function onRealStateChanged() {
            vpnScreen.update()
        }
    }

    HXImgButton {
        x: 10
        y: 10
        width: 25
        height: 25
        source: settings.value("ui.screens.close.button")
        contentColor: vpnScreen.textColor
        onClicked: tileBoard.popupBack()
    }
    Text {
        y: 48
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("PROTECT YOUR INTERNET CONNECTION") + application.emptyString
        font.family: fontManager.fontLightFamily
        font.pixelSize: 17
        color: vpnScreen.textColor
    }
    HXImage {
        y: 110
        anchors.horizontalCenter: parent.horizontalCenter
        width: 80
        height: 80
        visible: !vpnScreen.changingState
        source: settings.value("ui.vpn.image")
        color: settings.value("ui.buttons.background.color")
    }

    // The error view.
    Text {
        visible: !vpnScreen.serviceUp
        anchors.centerIn: parent
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.StyledText
        text: qsTr("AN UNEXPECTED ERROR OCCURRED.<br>PLEASE TRY AGAIN LATER.") + application.emptyString
        font.family: fontManager.fontRegularFamily
        font.pixelSize: 26
        color: vpnScreen.textColor
    }

    // The VPN view.
    Item {
        id: vpnView
        visible: vpnScreen.serviceUp
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10

        HXTxtButton {
            id: configure
            y: 40
            anchors.right: parent.right
            anchors.rightMargin: 30
            width: 160
            height: 42
            text: qsTr("CONFIGURE") + application.emptyString
            onClicked: {
                mainScreen.goToScreen(GData.screens.settings)
                var screen = mainScreen.getScreen()
                if (screen !== null && screen.tabIndex !== undefined) {
                    screen.tabIndex = 3
                }
            }
        }
        AnimatedImage {
            y: 110
            anchors.horizontalCenter: parent.horizontalCenter
            visible: vpnScreen.changingState
            width: Number(settings.value("ui.window.activate.license.updating.size"))
            height: width
            source: vpnScreen.changingState ? settings.value("ui.window.activate.license.updating.source") : ""
            playing: vpnScreen.changingState
        }
        Text {
            objectName: "vpnStatus"
            anchors.top: configure.bottom
            anchors.topMargin: 120
            anchors.horizontalCenter: parent.horizontalCenter
            text: vpnScreen.status
            opacity: vpnScreen.changingState ? 0.5 : 1
            font.family: fontManager.fontRegularFamily
            font.pixelSize: 26
            color: vpnScreen.textColor
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height / 2 + 45
            height: 100
            spacing: 100
            opacity: vpnScreen.changingState ? 0.5 : 1
            Column {
                width: 220
                spacing: 6
                visible: !vpnScreen.loginNeeded
                Text {
                    visible: !vpn.hasLimit
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("UNLIMITED") + application.emptyString
                    font.family: fontManager.fontLightFamily
                    font.pixelSize: 28
                    color: vpnScreen.textColor
                }
                Text {
                    visible: vpn.hasLimit
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("%1 MB / %2 MB").arg(vpn.traffics).arg(vpn.limits) + application.emptyString
                    font.family: fontManager.fontLightFamily
                    font.pixelSize: 22
                    color: vpnScreen.textColor
                }
                Rectangle {
                    objectName: "usageBar"
                    visible: vpn.hasLimit && vpn.traffics > 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 210
                    height: 15
                    color: "transparent"
                    Rectangle {
                        anchors.fill: parent
                        color: settings.value("ui.buttons.background.color")
                        opacity: Number(settings.value("ui.imgbutton.common.opacity")) * 0.5
                    }
                    Rectangle {
                        width: vpn.limits > 0 ? Math.min(1, vpn.traffics / vpn.limits) * parent.width : 0
                        height: parent.height
                        color: settings.value("ui.buttons.background.color")
                        opacity: 0.8
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Data usage") + application.emptyString
                    font.family: fontManager.fontLightFamily
                    font.pixelSize: 16
                    color: vpnScreen.textColor
                }
            }
            Column {
                width: 220
                spacing: 6
                HXCountriesComboBox {
                    objectName: "vpnScreenCountryBox"
                    anchors.horizontalCenter: parent.horizontalCenter
                    currentCountryAvailable: !vpnScreen.loginNeeded
                    enabled: !vpnScreen.loginNeeded && !vpnScreen.changingState && !vpn.isConnected
                    currentValue: vpnScreen.currentCountry === "" ? "any" : vpnScreen.currentCountry
                    onActivatedCountry: function(value) {
                        console.log("Set country vpn connect: " + value)
                        vpnScreen.currentCountry = value
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Virtual Server") + application.emptyString
                    font.family: fontManager.fontLightFamily
                    font.pixelSize: 16
                    color: vpnScreen.textColor
                }
            }
        }
        HXTxtButton {
            objectName: "vpnMainButton"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 70
            anchors.horizontalCenter: parent.horizontalCenter
            width: 150
            height: 38
            enabled: !vpnScreen.changingState
            text: (vpnScreen.loginNeeded ? qsTr("LOGIN") : (vpn.isConnected ? qsTr("DISCONNECT") : qsTr("CONNECT")))
                  + application.emptyString
            onClicked: {
                if (vpnScreen.loginNeeded) {
                    vpnScreen.changingState = true
                    vpnScreen.status = qsTr("CONNECTING...") + application.emptyString
                    vpn.login()
                } else if (vpn.isConnected) {
                    vpn.disconnect()
                } else {
                    var country = vpnScreen.currentCountry === "" ? "any" : vpnScreen.currentCountry
                    console.log("VPN connect to: " + country)
                    vpn.connect(country)
                }
            }
        }
    }

    HXLinkLabel {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 22
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("How does the VPN protection work?") + application.emptyString
        font.pixelSize: 14
        onClicked: vpnLinks.redirectTo(settings.value("ui.vpn.link.help.vt.default"), "", "")
    }
}
