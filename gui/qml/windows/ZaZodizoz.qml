import QtQuick 2.15
import "../components"

// Placeholder until the window itself is built: it shows its name.
HXWindow {
    id: placeholder
    property string source: ""
    property bool relogin: false

    title: "ZaZodizoz"
    color: settings.value("ui.mainscreen.background.color")
    selfDestroying: true

    HXLabel {
        anchors.centerIn: parent
        text: placeholder.title
        font.pixelSize: 20
    }
}
