import QtQuick 2.15
import QtQuick.Controls 1.4
import TaskConfig 1.0
import ScanType 1.0
import "../components"
import "../components/styles"
import "../../js/GlobalData.js" as GData
import "schedScanTabs"

// Creates or edits one scheduled scan: when, what, what not, and how.
HXWindow {
    id: scheduled
    objectName: "scheduledScanWindow"
    property bool isNewTask: true
    property string taskName: ""
    property bool taskEnabled: true
    property string name: ""
    property int frequency: 1
    property int day: 0
    property string time: "10:00"
    property int scanType: ScanType.SCAN_TYPE_FULL
    property var scanPaths: []
    property var exclusions: []
    property var extensions: []
    property var options: ({ "scan_compresed_file": true, "detect_virus": true, "detect_spyware": true,
                             "detect_hacking_tool": true, "detect_suspects": true, "detect_PUPs": true })
    property int taskId: -1
    readonly property var weekdays: [QT_TR_NOOP("Sunday"), QT_TR_NOOP("Monday"), QT_TR_NOOP("Tuesday"), QT_TR_NOOP("Wednesday"),
                                     QT_TR_NOOP("Thursday"), QT_TR_NOOP("Friday"), QT_TR_NOOP("Saturday")]
    // 00:00 to 23:45 in steps of 15 minutes.
    readonly property var times: {
        var list = []
        for (var minutes = 0; minutes < 24 * 60; minutes += 15) {
            var hours = Math.floor(minutes / 60)
            var rest = minutes % 60
            list.push((hours < 10 ? "0" : "") + hours + ":" + (rest < 10 ? "0" : "") + rest)
        }
        return list
    }
    signal scheduledScanChanged(var task_config)

    title: qsTr("Scheduled Scanner - %1").arg(productTypeHandler.productName) + application.emptyString
    width: Number(settings.value("ui.screens.schedscan.width"))
    height: Number(settings.value("ui.screens.schedscan.height"))
    color: settings.value("ui.screens.finderscan.background.color")
    selfDestroying: true

    function pathsOf(type) {
        if (type === ScanType.SCAN_TYPE_FULL) {
            return ["/"]
        }
        if (type === ScanType.SCAN_TYPE_CRITICAL) {
            return GData.stringList(config.getVectorString("protection.av.critical.areas.list"))
        }
        // The other-elements list starts empty at each change of type.
        return []
    }

    function pickPaths(title, text, list) {
        appWindow.openFileDialog(title, text, qsTr("ADD") + application.emptyString, function(paths) {
            for (var i = 0; i < paths.length; ++i) {
                list.addElement(paths[i])
            }
        })
    }

    function showUpdate(task) {
        console.log("Update task " + task.name)
        isNewTask = false
        taskId = task.id
        taskEnabled = task.enabled
        name = task.name
        frequency = task.frequency
        day = task.day
        time = task.time
        scanType = task.type
        scanPaths = GData.stringList(task.scanpathes)
        exclusions = GData.stringList(task.exclusions)
        extensions = GData.stringList(task.extensions)
        options = task.options
        show()
    }

    function accept() {
        var task = taskComponent.createObject(scheduled)
        task.id = taskId
        task.enabled = taskEnabled
        task.name = name === "" ? taskName : name
        task.frequency = frequency
        task.day = day
        task.time = time
        task.type = scanType
        task.scanpathes = scanPaths
        task.exclusions = exclusions
        task.extensions = extensions
        task.options = options
        if (isNewTask) {
            task.id = scheduler.addTask(task)
        } else {
            scheduler.updateTask(task)
        }
        scheduledScanChanged(task)
        closeWindow()
    }

    onWindowClosed: {
        application.setDisabled(false)
        if (typeof appWindow !== "undefined" && appWindow !== null) {
            appWindow.enabled = true
        }
    }

    Component {
        id: taskComponent
        TaskConfig { }
    }

    TabView {
        id: tabs
        objectName: "scheduledScanTabs"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 15
        width: 540
        height: parent.height - 90
        style: HXTabViewStyle {
            tabHeight: 30
            tabFont: Qt.font({ family: fontManager.fontRegularFamily, pixelSize: 14 })
        }
        Tab {
            title: qsTr("General") + application.emptyString
            General {
                scheduledScan: scheduled
            }
        }
        Tab {
            title: qsTr("Exclusions") + application.emptyString
            Exclusions {
                scheduledScan: scheduled
            }
        }
        Tab {
            title: qsTr("Advanced") + application.emptyString
            Advanced {
                scheduledScan: scheduled
            }
        }
    }
    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 44
        HXTxtButton {
            objectName: "acceptButton"
            width: 164
            height: 34
            text: qsTr("ACCEPT") + application.emptyString
            enabled: !(scheduled.scanType === ScanType.SCAN_TYPE_CUSTOM && scheduled.scanPaths.length === 0)
            onClicked: scheduled.accept()
        }
        HXTxtButton {
            width: 164
            height: 34
            text: qsTr("CANCEL") + application.emptyString
            onClicked: scheduled.closeWindow()
        }
    }
}
