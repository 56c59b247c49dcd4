import QtQuick 2.15
import "../components"

// Placeholder until the window itself is built: it shows its name.
HXWindow {
    id: placeholder
    property int errorCode: 0

    title: "HXVpnAlert"
    color: settings.value("ui.mainscreen.background.color")
    selfDestroying: true

    HXLabel {
        anchors.centerIn: parent
        text: placeholder.title
        font.pixelSize: 20
    }
}
