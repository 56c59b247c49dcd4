import QtQuick 2.15
import ".."

// The protection status of a product its administrator manages: "Ok" or "Error", with who
// manages which settings.
HXStatisticsTile {
    id: corporateTile
    property string statusText: ""
    property string additionalText: ""
    property string additionalColor: settings.value("ui.statistics.tile.text.error.color")
    property bool statusOk: false

    function updateStatus() {
        console.log("Setting protection status for corporate products")
        additionalText = qsTr("Error were detected in the protection")
        additionalColor = settings.value("ui.statistics.tile.text.error.color")
        if (!application.isServiceConnected()) {
            console.log("The service is not connected")
            statusOk = false
        } else if (!diagnosticHandler.isKernelModuleActive() || !diagnosticHandler.isQIVAPIModuleLoaded()) {
            console.log("The kernel module is not active or the engine module not loaded")
            statusOk = false
        } else {
            statusOk = true
            additionalText = config.getBool("protection.av.available")
                    ? qsTr("The antivirus and advanced protection settings\n are managed by the administrator")
                    : qsTr("The advanced protection settings are managed\n by the administrator")
            additionalColor = settings.value("ui.text.info.common.color")
        }
        statusText = statusOk ? qsTr("Ok") : qsTr("Error")
    }

    HXImage {
        id: statusImage
        y: 56
        anchors.horizontalCenter: parent.horizontalCenter
        width: Number(settings.value("ui.tiles.icon.info.width"))
        height: Number(settings.value("ui.tiles.icon.info.height"))
        source: corporateTile.statusOk ? settings.value("ui.tiles.icon.info.good") : settings.value("ui.tiles.icon.info.wrong")
        color: corporateTile.critical ? settings.value("ui.statistics.tile.criticalissue.accent.color") : ""
    }
    Text {
        id: status
        anchors.top: statusImage.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        text: corporateTile.statusText + application.emptyString
        font.family: fontManager.fontLightFamily
        font.pixelSize: 30
        color: corporateTile.statusOk ? settings.value("ui.text.info.common.color")
                                      : (corporateTile.critical ? settings.value("ui.statistics.tile.criticalissue.accent.color")
                                                                : settings.value("ui.statistics.tile.text.error.color"))
    }
    Text {
        visible: !corporateTile.critical
        anchors.top: status.bottom
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        text: corporateTile.additionalText + application.emptyString
        font.family: fontManager.fontLightFamily
        font.pixelSize: 18
        color: corporateTile.additionalColor
    }

    Component.onCompleted: {
        counters.createObject(countersRow, { label: Qt.binding(function() { return qsTr("Scanned files") + application.emptyString }),
                                             value: Qt.binding(function() { return serviceReport.filesScannedCount }) })
        counters.createObject(countersRow, { label: Qt.binding(function() { return qsTr("Detected threats") + application.emptyString }),
                                             value: Qt.binding(function() { return serviceReport.threatsCount }) })
    }

    Component {
        id: counters
        HXStatisticColumn {
            columnWidth: 125
        }
    }
}
