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

    // The names the application publishes, checked once the window is built (the tray comes
    // last, after the window is shown).
    Timer {
        interval: 0
        running: true
        onTriggered: {
            var published = [
                ["settings", typeof settings !== "undefined" && settings !== null],
                ["config", typeof config !== "undefined" && config !== null],
                ["application", typeof application !== "undefined" && application !== null],
                ["notification", typeof notification !== "undefined" && notification !== null],
                ["debugHandler", typeof debugHandler !== "undefined" && debugHandler !== null],
                ["updateHandler", typeof updateHandler !== "undefined" && updateHandler !== null],
                ["serviceReport", typeof serviceReport !== "undefined" && serviceReport !== null],
                ["scaner", typeof scaner !== "undefined" && scaner !== null],
                ["scheduler", typeof scheduler !== "undefined" && scheduler !== null],
                ["vpn", typeof vpn !== "undefined" && vpn !== null],
                ["quarantine", typeof quarantine !== "undefined" && quarantine !== null],
                ["realWidth", typeof realWidth === "number" && realWidth > 0],
                ["realHeight", typeof realHeight === "number" && realHeight > 0],
                ["diagnosticHandler", typeof diagnosticHandler !== "undefined" && diagnosticHandler !== null],
                ["reportPrinter", typeof reportPrinter !== "undefined" && reportPrinter !== null],
                ["productTypeHandler", typeof productTypeHandler !== "undefined" && productTypeHandler !== null],
                ["protectionIssuesList", typeof protectionIssuesList !== "undefined" && protectionIssuesList !== null],
                ["trayIcon", typeof trayIcon !== "undefined" && trayIcon !== null]
            ]
            for (var i = 0; i < published.length; ++i) {
                console.log("context: " + published[i][0] + (published[i][1] ? " ok" : " missing"))
            }
        }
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
