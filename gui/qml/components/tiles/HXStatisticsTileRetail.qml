import QtQuick 2.15
import ".."
import "../../../js/GlobalData.js" as GData

// The protection status of a retail product with its counters.
HXStatisticsTile {
    id: retailTile
    property bool protectedNow: false
    property bool goodImage: false

    function updateStatus() {
        console.log("Setting protection status for consumer products")
        var kernel = diagnosticHandler.isKernelModuleActive()
        var engine = diagnosticHandler.isQIVAPIModuleLoaded()
        var enabled = config.getBool("protection.av.enable")
        goodImage = kernel && engine && enabled
        if (!application.isServiceConnected()) {
            console.log("The service is not connected")
            protectedNow = false
        } else if (!kernel || !engine) {
            console.log("Kernel module active: " + kernel + ", engine module loaded: " + engine)
            protectedNow = false
        } else if (!enabled) {
            console.log("The antivirus protection is off")
            protectedNow = false
        } else {
            protectedNow = true
        }
    }

    Text {
        id: title
        y: 20
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("ANTIVIRUS") + application.emptyString
        font.family: fontManager.fontLightFamily
        font.pixelSize: 24
        color: settings.value("ui.statistics.tile.text.color")
    }
    HXImage {
        id: statusImage
        anchors.top: title.bottom
        anchors.topMargin: 34
        anchors.horizontalCenter: parent.horizontalCenter
        width: Number(settings.value("ui.tiles.icon.info.width"))
        height: Number(settings.value("ui.tiles.icon.info.height"))
        source: retailTile.goodImage ? settings.value("ui.tiles.icon.info.good") : settings.value("ui.tiles.icon.info.wrong")
    }
    Text {
        anchors.top: statusImage.bottom
        anchors.topMargin: 15
        anchors.horizontalCenter: parent.horizontalCenter
        text: (retailTile.protectedNow ? qsTr("PROTECTED") : qsTr("NOT PROTECTED")) + application.emptyString
        font.family: fontManager.fontLightFamily
        font.pixelSize: 30
        color: settings.value("ui.text.info.common.color")
    }

    Component.onCompleted: {
        counters.createObject(countersRow, { label: Qt.binding(function() { return qsTr("Scanned files") + application.emptyString }),
                                             value: Qt.binding(function() { return serviceReport.filesScannedCount }) })
        counters.createObject(countersRow, { label: Qt.binding(function() { return qsTr("Detected threats") + application.emptyString }),
                                             value: Qt.binding(function() { return serviceReport.threatsCount }) })
        if (GData.isOn(settings.value("ui.statistics.tile.quarantine.enabled"))) {
            counters.createObject(countersRow, { label: Qt.binding(function() { return qsTr("Quarantined files") + application.emptyString }),
                                                 value: Qt.binding(function() { return serviceReport.inQuarantineCount }) })
        }
    }

    Component {
        id: counters
        HXStatisticColumn {
            columnWidth: 120
        }
    }
}
