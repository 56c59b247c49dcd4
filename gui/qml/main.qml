import QtQuick 2.15

// The provisional root until the real screens arrive: the application calls these functions
// by name, and they only report what they were given.
Rectangle {
    id: root
    width: 800
    height: 600
    color: "#f4f6f8"

    Text {
        anchors.centerIn: parent
        text: "Halvex"
        font.pixelSize: 32
    }

    function startCustomScan(list) {
        console.log("startCustomScan", JSON.stringify(list))
        return true
    }

    function startScan(type) {
        console.log("startScan", type)
        return true
    }

    function showNotificationDialog() {
        console.log("showNotificationDialog")
        return true
    }
}
