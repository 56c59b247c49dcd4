import QtQuick 2.15
import QtQuick.Controls 1.4
import ScanType 1.0
import "../../components"
import "../../components/styles"

// When the scheduled scan runs and what it scans.
Column {
    // The scheduled-scan window whose task the tab edits.
    property var scheduledScan: null
    anchors.fill: parent
    anchors.margins: 12
    spacing: 10
    HXSettingsRow {
        width: parent.width
        text: qsTr("Activated") + application.emptyString
        font.pixelSize: 14
        btnChecked: scheduledScan.taskEnabled
        onChecked: function(value) { scheduledScan.taskEnabled = value }
    }
    Row {
        spacing: 10
        Text {
            width: 90
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Name") + application.emptyString
            font.family: fontManager.fontLightFamily
            font.pixelSize: 14
            color: settings.value("ui.text.info.common.color")
        }
        TextField {
            objectName: "taskName"
            width: 3 * 130 + 14
            placeholderText: scheduledScan.taskName
            text: scheduledScan.name
            style: HXTextFieldStyle { font: Qt.font({ family: fontManager.fontLightFamily, pixelSize: 14 }) }
            onTextChanged: scheduledScan.name = text
        }
    }
    Row {
        spacing: 7
        Text {
            width: 93
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Periodicity") + application.emptyString
            font.family: fontManager.fontLightFamily
            font.pixelSize: 14
            color: settings.value("ui.text.info.common.color")
        }
        HXComboBox {
            objectName: "frequencyBox"
            width: 130
            model: [qsTr("Daily") + application.emptyString, qsTr("Weekly") + application.emptyString,
                    qsTr("Monthly") + application.emptyString]
            currentIndex: scheduledScan.frequency
            // Its texts are built again on a language change, which puts the toolkit's box on
            // its first entry and drops the binding.
            onModelChanged: currentIndex = Qt.binding(function() { return scheduledScan.frequency })
            onActivated: function(index) { scheduledScan.frequency = index }
        }
        HXComboBox {
            objectName: "dayBox"
            width: 130
            enabled: scheduledScan.frequency !== 0
            model: {
                if (scheduledScan.frequency === 2) {
                    var days = []
                    for (var d = 1; d <= 31; ++d) {
                        days.push(String(d))
                    }
                    return days
                }
                return scheduledScan.weekdays.map(function(day) { return qsTr(day) + application.emptyString })
            }
            readonly property int dayIndex: scheduledScan.frequency === 2 ? scheduledScan.day - 1 : scheduledScan.day
            currentIndex: dayIndex
            // A new list of days puts the toolkit's box on its first entry and drops the binding:
            // an edited monthly task would show day 1.
            onModelChanged: currentIndex = Qt.binding(function() { return dayIndex })
            onActivated: function(index) { scheduledScan.day = scheduledScan.frequency === 2 ? index + 1 : index }
        }
        HXComboBox {
            objectName: "timeBox"
            width: 130
            model: scheduledScan.times
            currentIndex: scheduledScan.times.indexOf(scheduledScan.time)
            onActivated: function(index) { scheduledScan.time = scheduledScan.times[index] }
        }
    }
    Row {
        spacing: 10
        Text {
            width: 90
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Scan") + application.emptyString
            font.family: fontManager.fontLightFamily
            font.pixelSize: 14
            color: settings.value("ui.text.info.common.color")
        }
        HXComboBox {
            objectName: "scanTypeBox"
            width: 208
            model: [qsTr("Critical areas") + application.emptyString, qsTr("My entire PC") + application.emptyString,
                    qsTr("Other elements") + application.emptyString]
            currentIndex: scheduledScan.scanType
            onModelChanged: currentIndex = Qt.binding(function() { return scheduledScan.scanType })
            onActivated: function(index) {
                otherList.clear()
                scheduledScan.scanType = index
                scheduledScan.scanPaths = scheduledScan.pathsOf(index)
            }
        }
    }
    HXListEdit {
        id: otherList
        objectName: "otherElements"
        width: parent.width
        height: 150
        enabled: scheduledScan.scanType === ScanType.SCAN_TYPE_CUSTOM
        opacity: enabled ? 1 : 0.4
        onAddClicked: scheduledScan.pickPaths(qsTr("Choose elements to analyze") + application.emptyString,
                                          qsTr("Select files and folders to be scanned") + application.emptyString,
                                          otherList)
        onListChanged: scheduledScan.scanPaths = contentList.slice()
        // An edited task's own paths show in the list. Each addition writes the list back to
        // the window's paths, so the loop walks a copy: the live list would end after the first.
        function showPaths() {
            if (scheduledScan.scanType === ScanType.SCAN_TYPE_CUSTOM) {
                var paths = scheduledScan.scanPaths.slice()
                for (var i = 0; i < paths.length; ++i) {
                    addElement(paths[i])
                }
            }
        }
        Component.onCompleted: showPaths()
        Connections {
            target: scheduledScan
            function onScanPathsChanged() { otherList.showPaths() }
        }
    }
}
