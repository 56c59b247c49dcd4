import QtQuick 2.15
import ReportModels 1.0
import TaskConfig 1.0
import "../components"
import "../components/tiles"
import "../components/Charts"
import "../../js/GlobalData.js" as GData

// What the antivirus did: its switch, the file counters, detections by kind over a time span
// and the scheduled scans.
Rectangle {
    id: statistics
    objectName: "statisticsScreen"
    // One entry per row of the scheduled-scan list: taskid, name, frequency, task_enabled.
    property var tasks: []
    property var scheduledWindow: null
    property bool editingTask: false
    readonly property string textColor: settings.value("ui.tiles.text.color")
    readonly property var chartColors: [settings.value("ui.screens.statistics.chart.virus.color"),
        settings.value("ui.screens.statistics.chart.suspicious.color"),
        settings.value("ui.screens.statistics.chart.pups.color"),
        settings.value("ui.screens.statistics.chart.others.color")]
    readonly property var frequencyNames: [QT_TR_NOOP("Daily"), QT_TR_NOOP("Weekly"), QT_TR_NOOP("Monthly")]

    color: settings.value("ui.screens.finderscan.background.color")

    function isActive() {
        return diagnosticHandler.isKernelModuleActive() && config.getBool("protection.av.enable")
    }
    function showState(active) {
        statusImage.source = active ? settings.value("ui.tiles.icon.info.good") : settings.value("ui.tiles.icon.info.wrong")
        avSwitch.state = active ? "on" : "off"
        trayIcon.updateIcon()
    }

    function updateDiagram(timespan) {
        console.log("Diagram updated with timespan " + timespan)
        if (timespan !== undefined && application.isServiceConnected()) {
            serviceReport.updateDiagramCounters(timespan)
        }
        var counters = serviceReport.diagramCounters
        var values = []
        var total = 0
        for (var i = 0; i < 4; ++i) {
            var value = i < counters.length ? Number(counters[i]) : 0
            values.push(value)
            total += value
        }
        if (total === 0) {
            chart.segmentOpacity = 0.2
            chart.segments = [{ "value": 1, "color": chartColors[0] }]
            legend.visible = false
            noDetections.visible = true
        } else {
            var segments = []
            for (var s = 0; s < 4; ++s) {
                segments.push({ "value": values[s], "color": chartColors[s] })
            }
            chart.segmentOpacity = 1
            chart.segments = segments
            legend.visible = true
            noDetections.visible = false
        }
        console.log("Counters value: " + values.join(", "))
    }

    function rowOf(task) {
        return { "taskid": task.id, "name": task.name, "frequency": task.frequency, "task_enabled": task.enabled }
    }
    function fillTasks() {
        var rows = []
        var ids = scheduler.list()
        for (var i = 0; i < ids.length; ++i) {
            var task = taskComponent.createObject(statistics)
            if (scheduler.getConfig(ids[i], task)) {
                rows.push(rowOf(task))
            }
            task.destroy()
        }
        tasks = rows
    }
    // "New scan", or "New scan N" with the first free N.
    function suggestedName() {
        var base = qsTr("New scan") + application.emptyString
        var names = tasks.map(function(row) { return row.name })
        if (names.indexOf(base) === -1) {
            return base
        }
        for (var n = 1; ; ++n) {
            if (names.indexOf(base + " " + n) === -1) {
                return base + " " + n
            }
        }
    }
    function openScheduled(properties) {
        var component = Qt.createComponent("qrc:/qml/windows/ScheduledScan.qml")
        if (component.status !== Component.Ready) {
            console.error("Cannot create the scheduled-scan window: " + component.errorString())
            return null
        }
        var window = component.createObject(application, properties)
        window.scheduledScanChanged.connect(statistics.taskChanged)
        return window
    }
    function addTask() {
        var name = suggestedName()
        editingTask = false
        application.setDisabled(true)
        appWindow.enabled = false
        var window = openScheduled({ "taskName": name })
        if (window !== null) {
            window.show()
        }
    }
    function editTask(row) {
        var id = tasks[row].taskid
        console.log("open scheduled task for taskID = " + id)
        editingTask = true
        var window = openScheduled({ "taskName": tasks[row].name })
        var task = taskComponent.createObject(window)
        if (window !== null && scheduler.getConfig(id, task)) {
            window.showUpdate(task)
        }
    }
    function taskChanged(task) {
        var row = rowOf(task)
        if (row.name === "") {
            row.name = suggestedName()
        }
        var rows = tasks.slice()
        var replaced = false
        for (var i = 0; i < rows.length; ++i) {
            if (editingTask && rows[i].taskid === row.taskid) {
                rows[i] = row
                replaced = true
            }
        }
        if (!replaced) {
            rows.push(row)
        }
        tasks = rows
    }
    function deleteSelected() {
        var doomed = taskList.selected.slice().sort(function(a, b) { return b - a })
        var rows = tasks.slice()
        for (var i = 0; i < doomed.length; ++i) {
            console.log("delete task " + rows[doomed[i]].taskid)
            scheduler.deleteTask(rows[doomed[i]].taskid)
            rows.splice(doomed[i], 1)
        }
        taskList.selected = []
        tasks = rows
    }

    onTasksChanged: {
        taskList.clear()
        for (var i = 0; i < tasks.length; ++i) {
            taskList.addElement(tasks[i].name)
        }
    }
    Component.onCompleted: {
        showState(isActive())
        updateDiagram(ReportModel.TIMESPAN_DAY)
        fillTasks()
    }

    Component {
        id: taskComponent
        TaskConfig { }
    }
    Connections {
        target: application
        function onServiceConnected() {
            statistics.showState(statistics.isActive())
            statistics.updateDiagram(timeBox.getCurrentTimespan())
            statistics.fillTasks()
        }
    }
    Connections {
        target: serviceReport
        function onDiagramCountersChanged() {
            statistics.updateDiagram()
        }
    }

    HXImgButton {
        objectName: "closeButton"
        x: 10
        y: 10
        width: 25
        height: 25
        source: settings.value("ui.screens.close.button")
        contentColor: statistics.textColor
        onClicked: tileBoard.popupBack()
    }

    // The header: status, name, state, the way to the settings and the switch.
    Item {
        id: header
        y: 40
        width: parent.width
        height: Number(settings.value("ui.tiles.icon.height"))
        HXImage {
            id: statusImage
            x: 70
            width: Number(settings.value("ui.tiles.icon.width"))
            height: Number(settings.value("ui.tiles.icon.height"))
        }
        Column {
            anchors.left: statusImage.right
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: qsTr("ANTIVIRUS") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 20
                color: statistics.textColor
            }
            Text {
                text: (avSwitch.on ? qsTr("ACTIVATED") : qsTr("NOT ACTIVATED")) + application.emptyString
                font.family: fontManager.fontBoldFamily
                font.bold: true
                font.pixelSize: 26
                color: statistics.textColor
            }
        }
        HXTxtButton {
            anchors.right: avSwitch.left
            anchors.rightMargin: 30
            anchors.verticalCenter: parent.verticalCenter
            width: 153
            height: 38
            text: qsTr("CONFIGURE") + application.emptyString
            onClicked: {
                mainScreen.goToScreen(GData.screens.settings)
                var screen = mainScreen.getScreen()
                if (screen !== null && screen.tabIndex !== undefined) {
                    screen.tabIndex = 1
                }
            }
        }
        HXSwitchButton {
            id: avSwitch
            objectName: "avSwitch"
            anchors.right: parent.right
            anchors.rightMargin: 70
            anchors.verticalCenter: parent.verticalCenter
            onChecked: {
                config.setBool("protection.av.enable", true)
                reset(statistics.isActive())
                trayIcon.updateIcon()
                statusImage.source = settings.value("ui.tiles.icon.info.good")
            }
            onUnchecked: {
                config.setBool("protection.av.enable", false)
                trayIcon.updateIcon()
                statusImage.source = settings.value("ui.tiles.icon.info.wrong")
                reset(false)
            }
            onReseted: function(value) {
                statusImage.source = value ? settings.value("ui.tiles.icon.info.good") : settings.value("ui.tiles.icon.info.wrong")
                trayIcon.updateIcon()
            }
        }
    }

    // The counters.
    Row {
        id: counters
        x: 70
        anchors.top: header.bottom
        anchors.topMargin: 20
        height: 94
        spacing: 60
        HXStatisticColumn {
            columnWidth: 120
            value: serviceReport.filesScannedCount
            label: qsTr("Scanned files") + application.emptyString
            counterFont.family: fontManager.fontLightFamily
            labelFont.pixelSize: 18
            labelLineHeight: 0.9
            spacing: -5
            counterColor: statistics.textColor
            labelColor: statistics.textColor
        }
        HXStatisticColumn {
            columnWidth: 120
            value: serviceReport.threatsCount
            label: qsTr("Blocked threats") + application.emptyString
            counterFont.family: fontManager.fontLightFamily
            labelFont.pixelSize: 18
            labelLineHeight: 0.9
            spacing: -5
            counterColor: statistics.textColor
            labelColor: statistics.textColor
        }
        Item {
            width: 317
            height: 94
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: statistics.textColor
                opacity: 0.3
            }
            HXStatisticColumn {
                x: 30
                anchors.verticalCenter: parent.verticalCenter
                columnWidth: 135
                value: serviceReport.inQuarantineCount
                label: qsTr("Quarantined files") + application.emptyString
                counterFont.family: fontManager.fontLightFamily
                labelFont.pixelSize: 18
                labelLineHeight: 0.9
                spacing: -5
                counterColor: statistics.textColor
                labelColor: statistics.textColor
            }
            HXTxtButton {
                objectName: "seeDetails"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                width: 120
                height: 38
                text: qsTr("SEE DETAILS") + application.emptyString
                onClicked: appWindow.showQurantine()
            }
        }
    }

    // Detections by kind over the chosen span.
    HXTimeBox {
        id: timeBox
        objectName: "statisticsTimeBox"
        x: 25
        // Narrower screens keep the box clear of the scheduled-scan heading beside it.
        width: Math.min(363, tasksColumn.x - x - 25)
        anchors.top: counters.bottom
        anchors.topMargin: 40
        values: [qsTr("Today") + application.emptyString, qsTr("Week") + application.emptyString,
                 qsTr("Month") + application.emptyString, qsTr("Year") + application.emptyString]
        timespans: [ReportModel.TIMESPAN_DAY, ReportModel.TIMESPAN_WEEK, ReportModel.TIMESPAN_MONTH, ReportModel.TIMESPAN_ALL]
        onTimespanChanged: function(timespan) { statistics.updateDiagram(timespan) }
    }
    Row {
        id: chartRow
        anchors.top: timeBox.bottom
        anchors.topMargin: 15
        anchors.left: timeBox.left
        spacing: 20
        Item {
            width: 135
            height: 135
            HXDoughnutChart {
                id: chart
                objectName: "detectionChart"
                anchors.fill: parent
                outlined: false
                cutoutPercentage: 68
            }
            Text {
                id: noDetections
                objectName: "noDetections"
                anchors.centerIn: parent
                width: 135
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("No detections") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 22
                color: statistics.textColor
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Column {
                id: legend
                spacing: 6
                Repeater {
                    model: [QT_TR_NOOP("Virus and Spyware"), QT_TR_NOOP("Suspicious"), QT_TR_NOOP("PUPs"), QT_TR_NOOP("Others")]
                    Row {
                        spacing: 8
                        Rectangle {
                            width: 10.21875
                            height: 13
                            anchors.verticalCenter: parent.verticalCenter
                            color: statistics.chartColors[index]
                        }
                        Text {
                            text: qsTr(modelData) + application.emptyString
                            font.family: fontManager.fontLightFamily
                            font.pixelSize: 14
                            color: statistics.textColor
                        }
                    }
                }
            }
            HXTxtButton {
                width: 180
                height: 38
                text: qsTr("SEE THE FULL REPORT") + application.emptyString
                onClicked: appWindow.showReport()
            }
        }
    }

    // The scheduled scans.
    Column {
        id: tasksColumn
        anchors.right: parent.right
        anchors.rightMargin: 22
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        spacing: 6
        Row {
            spacing: 8
            Text {
                text: statistics.tasks.length
                font.family: fontManager.fontLightFamily
                font.pixelSize: 30
                color: statistics.textColor
            }
            Text {
                anchors.baseline: parent.children[0].baseline
                text: qsTr("Scheduled scans") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 24
                color: statistics.textColor
            }
        }
        HXListEdit {
            id: taskList
            objectName: "scheduledScans"
            width: 355
            height: 210
            selectionMode: singleSelection
            doubleClickedEnabled: true
            highlightColor: settings.value("ui.settings.tabview.color")
            listDelegate: taskDelegate
            onAddClicked: statistics.addTask()
            onDoubleClicked: function(index) { statistics.editTask(index) }
            onDeleteClicked: statistics.deleteSelected()
        }
    }
    Component {
        id: taskDelegate
        Item {
            width: 340
            height: 32
            readonly property var task: index >= 0 && index < statistics.tasks.length && statistics.tasks[index] ? statistics.tasks[index] : null
            Rectangle {
                anchors.fill: parent
                color: settings.value("ui.settings.tabview.color")
                opacity: 0.6
                visible: taskList.isSelected(index)
            }
            Text {
                x: 6
                width: 180
                anchors.verticalCenter: parent.verticalCenter
                text: parent.task !== null ? parent.task.name : ""
                elide: Text.ElideRight
                font.family: fontManager.fontLightFamily
                font.pixelSize: 18
                color: statistics.textColor
            }
            Text {
                x: 190
                anchors.verticalCenter: parent.verticalCenter
                visible: parent.task !== null && !parent.task.task_enabled
                text: qsTr("disabled") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 13
                color: statistics.textColor
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 6
                width: 70
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                text: parent.task !== null ? qsTr(statistics.frequencyNames[parent.task.frequency]) + application.emptyString : ""
                font.family: fontManager.fontLightFamily
                font.pixelSize: 16
                color: statistics.textColor
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: statistics.textColor
                opacity: 0.5
            }
            MouseArea {
                anchors.fill: parent
                onPressed: taskList.select(index, false)
                onDoubleClicked: statistics.editTask(index)
            }
        }
    }
}
