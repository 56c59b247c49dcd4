import QtQuick 2.15
import "../components"

// Placeholder until the screen itself is built: it shows its name.
Rectangle {
    id: placeholder
    objectName: "settingsScreen"
    // The tab shown; other screens set it to open a given tab.
    property int tabIndex: 0

    color: settings.value("ui.mainscreen.background.color")

    HXLabel {
        anchors.centerIn: parent
        text: "settings, tab " + placeholder.tabIndex
        font.pixelSize: 24
    }
}
