import QtQuick 2.15
import ".."

// The VPN's connection; dimmed and inert while the service says the VPN is off.
HXTile {
    id: vpnTile
    property bool connected: false
    property bool available: true

    background.color: settings.value("ui.vpn.tile.background.color")

    function update() {
        connected = vpn.isConnected
        available = !application.isServiceConnected() || config.getBool("module.vpn.enable")
    }

    Component.onCompleted: update()
    Connections {
        target: application
        function onServiceConnected() { vpnTile.update() }
    }
    Connections {
        target: vpn
        function onConnectedChanged() { vpnTile.update() }
    }

    Item {
        anchors.fill: parent
        opacity: vpnTile.available ? 1 : 0.5
        HXImage {
            id: icon
            y: 30
            anchors.horizontalCenter: parent.horizontalCenter
            width: Number(settings.value("ui.tiles.icon.width"))
            height: Number(settings.value("ui.tiles.icon.height"))
            source: settings.value("ui.vpn.image")
            color: settings.value("ui.buttons.background.color")
        }
        Text {
            anchors.top: icon.bottom
            anchors.topMargin: 15
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("VPN") + application.emptyString
            font: fontManager.getQMLFont("titular1L")
            color: settings.value("ui.tiles.text.color")
        }
        Text {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            anchors.horizontalCenter: parent.horizontalCenter
            width: vpnTile.width - 8
            horizontalAlignment: Text.AlignHCenter
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            textFormat: Text.RichText
            text: (vpnTile.connected ? "<b>" + qsTr("CONNECTED") + "</b>" : "<b>" + qsTr("DISCONNECTED") + "</b>")
                  + application.emptyString
            font.family: fontManager.fontRegularFamily
            font.pixelSize: 16
            color: settings.value("ui.tiles.text.color")
        }
    }

    mouseArea.enabled: available
    mouseArea.onClicked: board.popupTile(vpnTile, "qrc:/qml/screens/vpnscreen.qml")
}
