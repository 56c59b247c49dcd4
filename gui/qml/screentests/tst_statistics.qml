import QtQuick 2.15
import QtTest 1.15

Item {
    id: appWindow
    width: 900
    height: 640

    TestCase {
        name: "Statistics"
        when: windowShown

        readonly property Component statisticsScreen: Qt.createComponent(Qt.resolvedUrl("../screens/statistics.qml"))

        function cleanup() {
            scheduler.names = []
            appWindow.enabled = true
            config.clear()
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        function test_a_new_task_is_offered_the_first_free_name_data() {
            return [
                { tag: "no tasks", tasks: [], suggested: "New scan" },
                { tag: "the plain name taken", tasks: ["New scan"], suggested: "New scan 1" },
                { tag: "two taken", tasks: ["New scan", "New scan 1"], suggested: "New scan 2" },
                { tag: "only a numbered one taken", tasks: ["New scan 1"], suggested: "New scan" },
                { tag: "a gap", tasks: ["New scan", "New scan 2"], suggested: "New scan 1" },
                { tag: "other names", tasks: ["Weekly", "new scan", "New scan"], suggested: "New scan 1" }
            ]
        }
        function test_a_new_task_is_offered_the_first_free_name(data) {
            scheduler.names = data.tasks
            var screen = createTemporaryObject(statisticsScreen, appWindow, { "width": 900, "height": 640 })
            compare(findChild(screen, "scheduledScans").contentList, data.tasks)
            compare(screen.suggestedName(), data.suggested)
        }

        // "+" opens the scheduled-scan window with the suggestion; accepted unnamed, the task
        // takes it and the list shows it.
        function test_an_unnamed_task_is_listed_under_the_suggested_name() {
            scheduler.names = ["New scan", "New scan 1"]
            var screen = createTemporaryObject(statisticsScreen, appWindow, { "width": 900, "height": 640 })
            findChild(screen, "scheduledScans").addClicked()
            compare(appWindow.enabled, false, "the main window waits for the scheduled-scan window")
            var window = application.child("scheduledScanWindow")
            verify(window !== null)
            compare(window.taskName, "New scan 2")
            var nameField = findChild(window.contentItem, "taskName")
            verify(nameField !== null)
            compare(nameField.placeholderText, "New scan 2")
            compare(nameField.text, "")
            window.accept()
            compare(findChild(screen, "scheduledScans").contentList, ["New scan", "New scan 1", "New scan 2"])
            tryCompare(appWindow, "enabled", true)
        }
    }
}
