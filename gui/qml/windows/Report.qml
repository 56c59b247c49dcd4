import QtQuick 2.15
import "../components"

// Placeholder until the window itself is built: it shows its name.
HXWindow {
    id: placeholder
    property var filterTypes: []
    property string scanId: ""

    function showReport(types, id) {
        filterTypes = types === undefined ? [] : types
        scanId = id === undefined ? "" : String(id)
        show()
        raise()
    }

    title: "Report"
    color: settings.value("ui.mainscreen.background.color")
    selfDestroying: true

    HXLabel {
        anchors.centerIn: parent
        text: placeholder.title
        font.pixelSize: 20
    }
}
