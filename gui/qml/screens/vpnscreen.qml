import QtQuick 2.15
import "../components"

// Placeholder until the screen itself is built: it shows its name.
Rectangle {
    id: placeholder

    color: settings.value("ui.mainscreen.background.color")

    HXLabel {
        anchors.centerIn: parent
        text: "vpnscreen"
        font.pixelSize: 24
    }
}
