import QtQuick 2.15
import QtQuick.Controls 1.4
import TaskConfig 1.0
import ScanType 1.0
import "../components"
import "../components/styles"
import "../../js/GlobalData.js" as GData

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
    property var scanPaths: ["/"]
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
            Column {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 10
                HXSettingsRow {
                    width: parent.width
                    text: qsTr("Activated") + application.emptyString
                    font.pixelSize: 14
                    btnChecked: scheduled.taskEnabled
                    onChecked: function(value) { scheduled.taskEnabled = value }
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
                        placeholderText: scheduled.taskName
                        text: scheduled.name
                        style: HXTextFieldStyle { font: Qt.font({ family: fontManager.fontLightFamily, pixelSize: 14 }) }
                        onTextChanged: scheduled.name = text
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
                        currentIndex: scheduled.frequency
                        onActivated: function(index) { scheduled.frequency = index }
                    }
                    HXComboBox {
                        objectName: "dayBox"
                        width: 130
                        enabled: scheduled.frequency !== 0
                        model: {
                            if (scheduled.frequency === 2) {
                                var days = []
                                for (var d = 1; d <= 31; ++d) {
                                    days.push(String(d))
                                }
                                return days
                            }
                            return scheduled.weekdays.map(function(day) { return qsTr(day) + application.emptyString })
                        }
                        currentIndex: scheduled.frequency === 2 ? scheduled.day - 1 : scheduled.day
                        onActivated: function(index) { scheduled.day = scheduled.frequency === 2 ? index + 1 : index }
                    }
                    HXComboBox {
                        objectName: "timeBox"
                        width: 130
                        model: scheduled.times
                        currentIndex: scheduled.times.indexOf(scheduled.time)
                        onActivated: function(index) { scheduled.time = scheduled.times[index] }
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
                        currentIndex: scheduled.scanType
                        onActivated: function(index) {
                            otherList.clear()
                            scheduled.scanType = index
                            scheduled.scanPaths = scheduled.pathsOf(index)
                        }
                    }
                }
                HXListEdit {
                    id: otherList
                    objectName: "otherElements"
                    width: parent.width
                    height: 150
                    enabled: scheduled.scanType === ScanType.SCAN_TYPE_CUSTOM
                    opacity: enabled ? 1 : 0.4
                    onAddClicked: scheduled.pickPaths(qsTr("Choose elements to analyze") + application.emptyString,
                                                      qsTr("Select files and folders to be scanned") + application.emptyString,
                                                      otherList)
                    onListChanged: scheduled.scanPaths = contentList.slice()
                    // An edited task's own paths show in the list.
                    function showPaths() {
                        if (scheduled.scanType === ScanType.SCAN_TYPE_CUSTOM) {
                            for (var i = 0; i < scheduled.scanPaths.length; ++i) {
                                addElement(scheduled.scanPaths[i])
                            }
                        }
                    }
                    Component.onCompleted: showPaths()
                    Connections {
                        target: scheduled
                        function onScanPathsChanged() { otherList.showPaths() }
                    }
                }
            }
        }
        Tab {
            title: qsTr("Exclusions") + application.emptyString
            Column {
                anchors.fill: parent
                anchors.margins: 7
                spacing: 8
                Text {
                    text: qsTr("Files and folders") + application.emptyString
                    font.family: fontManager.fontLightFamily
                    font.pixelSize: 14
                    color: settings.value("ui.text.info.common.color")
                }
                HXListEdit {
                    id: excludedPaths
                    objectName: "excludedPaths"
                    width: 526
                    height: 100
                    onAddClicked: scheduled.pickPaths(qsTr("Exclusions") + application.emptyString,
                                                      qsTr("Select files and folders to be excluded") + application.emptyString,
                                                      excludedPaths)
                    Component.onCompleted: setListElements(scheduled.exclusions)
                    onListChanged: scheduled.exclusions = contentList.slice()
                }
                Text {
                    text: qsTr("Extensions") + application.emptyString
                    font.family: fontManager.fontLightFamily
                    font.pixelSize: 14
                    color: settings.value("ui.text.info.common.color")
                }
                HXListEdit {
                    width: 526
                    height: 110
                    Component.onCompleted: setListElements(scheduled.extensions)
                    onListChanged: scheduled.extensions = contentList.slice()
                }
            }
        }
        Tab {
            title: qsTr("Advanced") + application.emptyString
            Column {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 10
                Repeater {
                    model: [["scan_compresed_file", QT_TR_NOOP("Scan compressed files")], ["detect_virus", QT_TR_NOOP("Detect a virus")],
                            ["detect_spyware", QT_TR_NOOP("Detect Spyware")], ["detect_hacking_tool", QT_TR_NOOP("Detect hacking tools")],
                            ["detect_suspects", QT_TR_NOOP("Detect suspects")], ["detect_PUPs", QT_TR_NOOP("Detect unwanted programs (PUP)")]]
                    HXSettingsRow {
                        width: parent.width
                        text: qsTr(modelData[1]) + application.emptyString
                        font.pixelSize: 14
                        btnChecked: scheduled.options[modelData[0]] !== false
                        onChecked: function(value) {
                            var changed = scheduled.options
                            changed[modelData[0]] = value
                            scheduled.options = changed
                        }
                    }
                }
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
