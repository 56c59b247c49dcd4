import QtQuick 2.15
import QtTest 1.15
import TaskConfig 1.0
import "../windows"

Item {
    id: appWindow
    width: 800
    height: 600

    Component {
        id: scheduledScan
        ScheduledScan { }
    }
    Component {
        id: taskConfig
        TaskConfig { }
    }

    TestCase {
        name: "ScheduledScan"
        when: windowShown

        function init() {
            scheduler.sent = {}
        }

        function cleanup() {
            appWindow.enabled = true
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        // The tab's page, made when the tab is first shown.
        function page(window, index) {
            var tabs = findChild(window.contentItem, "scheduledScanTabs")
            tabs.currentIndex = index
            var tab = tabs.getTab(index)
            tryCompare(tab, "status", Loader.Ready)
            return tab.item
        }

        function rowLabelled(page, text) {
            for (var i = 0; i < page.children.length; ++i) {
                if (page.children[i].text === text) {
                    return page.children[i]
                }
            }
            return null
        }

        // A new task is a full scan that names no paths until the user picks a kind.
        function test_a_new_task_starts_with_no_paths() {
            var window = createTemporaryObject(scheduledScan, appWindow, { "taskName": "Task 1" })
            compare(findChild(page(window, 0), "scanTypeBox").currentText, "My entire PC")
            window.accept()
            compare(scheduler.sent.name, "Task 1")
            compare(scheduler.sent.type, 1)
            compare(scheduler.sent.scanpathes, [])
        }

        // A language change while the window is open keeps every choice the boxes show.
        function test_a_language_change_keeps_the_choices() {
            var task = createTemporaryObject(taskConfig, appWindow, {
                "id": 2, "name": "Weekly", "enabled": true, "frequency": 1, "day": 6, "time": "23:45", "type": 1,
                "scanpathes": [], "exclusions": [], "extensions": [], "options": {} })
            var window = createTemporaryObject(scheduledScan, appWindow, { "taskName": "Weekly" })
            window.showUpdate(task)
            var general = page(window, 0)
            var shown = function() {
                return [findChild(general, "frequencyBox").currentText, findChild(general, "dayBox").currentText,
                        findChild(general, "timeBox").currentText, findChild(general, "scanTypeBox").currentText]
            }
            compare(shown(), ["Weekly", "Saturday", "23:45", "My entire PC"])
            application.languageChanged()
            compare(shown(), ["Weekly", "Saturday", "23:45", "My entire PC"])
        }

        // An edited task shows in all three tabs, and each tab's changes reach the task sent.
        function test_each_tab_shows_and_edits_the_task() {
            var task = createTemporaryObject(taskConfig, appWindow, {
                "id": 4, "name": "Nightly", "enabled": true, "frequency": 2, "day": 15, "time": "23:45", "type": 2,
                "scanpathes": ["/home", "/srv"], "exclusions": ["/home/cache", "/var/tmp"], "extensions": ["iso", "img"],
                "options": { "scan_compresed_file": true, "detect_virus": true, "detect_spyware": false,
                             "detect_hacking_tool": true, "detect_suspects": true, "detect_PUPs": true } })
            var window = createTemporaryObject(scheduledScan, appWindow, { "taskName": "Nightly" })
            window.showUpdate(task)

            var general = page(window, 0)
            compare(findChild(general, "taskName").text, "Nightly")
            compare(findChild(general, "frequencyBox").currentText, "Monthly")
            compare(findChild(general, "dayBox").currentText, "15")
            compare(findChild(general, "timeBox").currentText, "23:45")
            compare(findChild(general, "scanTypeBox").currentText, "Other elements")
            var other = findChild(general, "otherElements")
            compare(other.contentList, ["/home", "/srv"])
            other.addElement("/opt")

            var exclusions = page(window, 1)
            var paths = findChild(exclusions, "excludedPaths")
            var extensions = findChild(exclusions, "excludedExtensions")
            compare(paths.contentList, ["/home/cache", "/var/tmp"])
            compare(extensions.contentList, ["iso", "img"])
            paths.addElement("/tmp")
            extensions.addElement("bak")

            var advanced = page(window, 2)
            var spyware = rowLabelled(advanced, "Detect Spyware")
            var virus = rowLabelled(advanced, "Detect a virus")
            verify(spyware !== null && virus !== null)
            compare(spyware.button.state, "off")
            compare(virus.button.state, "on")
            virus.button.toggle()
            spyware.button.toggle()

            window.accept()
            var sent = scheduler.sent
            compare(sent.id, 4)
            compare(sent.name, "Nightly")
            compare([sent.frequency, sent.day, sent.time, sent.type], [2, 15, "23:45", 2])
            compare(sent.scanpathes, ["/home", "/srv", "/opt"])
            compare(sent.exclusions, ["/home/cache", "/var/tmp", "/tmp"])
            compare(sent.extensions, ["iso", "img", "bak"])
            compare(sent.options, { "scan_compresed_file": true, "detect_virus": false, "detect_spyware": true,
                                    "detect_hacking_tool": true, "detect_suspects": true, "detect_PUPs": true })
        }
    }
}
