import QtQuick 2.15
import QtTest 1.15
import "../screens/settings"

Item {
    id: appWindow
    width: 700
    height: 900

    Component {
        id: antivirusTab
        AntivirusTab {
            width: 680
            height: 880
        }
    }

    TestCase {
        name: "AntivirusTab"
        when: windowShown

        readonly property string waitKey: "interception.process.create.timeout"
        readonly property string extensionKey: "engine.fs.file.extension.exclusion.list"

        function cleanup() {
            config.clear()
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        function writes(key) {
            return config.calls.filter(function(call) { return call.indexOf(" " + key + " ") !== -1 && call.indexOf("set") === 0 })
        }

        // The box offers whole seconds; the key holds milliseconds.
        function test_the_cloud_wait_shows_the_stored_milliseconds_and_writes_the_choice_data() {
            return [
                { tag: "1 s, first entry", stored: 1000, shows: 0, choose: 12, writes: 60000 },
                { tag: "20 s", stored: 20000, shows: 7, choose: 12, writes: 60000 },
                { tag: "60 s, last entry", stored: 60000, shows: 12, choose: 0, writes: 1000 },
                { tag: "a wait the box does not offer", stored: 7000, shows: -1, choose: 5, writes: 10000 },
                { tag: "nothing stored", stored: 0, shows: -1, choose: 1, writes: 2000 }
            ]
        }
        function test_the_cloud_wait_shows_the_stored_milliseconds_and_writes_the_choice(data) {
            config.setValue(waitKey, data.stored)
            var tab = createTemporaryObject(antivirusTab, appWindow)
            var box = findChild(tab, "cloudWaitBox")
            verify(box !== null)
            compare(box.currentIndex, data.shows)
            if (data.shows !== -1) {
                compare(box.currentText, String(data.stored / 1000) + " s")
            }
            compare(writes(waitKey), [], "showing the stored wait writes nothing")
            box.currentIndex = data.choose
            box.activated(data.choose)
            compare(writes(waitKey), ["setUInt64 " + waitKey + " 0 " + data.writes])
        }

        // Each new extension is added once and the whole list is written after each addition.
        function test_typed_extensions_are_split_on_slashes_data() {
            return [
                { tag: "repeats and blanks", stored: [], typed: "exe/com/ exe /", list: ["exe", "com"], written: ["exe", "exe,com"] },
                { tag: "one padded", stored: [], typed: " pdf ", list: ["pdf"], written: ["pdf"] },
                { tag: "only separators", stored: [], typed: "/ /", list: [], written: [] },
                { tag: "one already excluded", stored: ["exe"], typed: "exe/doc", list: ["exe", "doc"], written: ["exe,doc"] }
            ]
        }
        function test_typed_extensions_are_split_on_slashes(data) {
            config.setValue(extensionKey, data.stored)
            var tab = createTemporaryObject(antivirusTab, appWindow)
            var list = findChild(tab, "extensionExclusions")
            compare(list.contentList, data.stored)
            tab.addExtensions()
            var dialog = tab.extensionDialog
            verify(dialog !== null)
            dialog.field.text = data.typed
            dialog.activate()
            compare(list.contentList, data.list)
            compare(writes(extensionKey), data.written.map(function(value) {
                return "setVectorString " + extensionKey + " 0 " + value
            }))
            tryCompare(tab, "extensionDialog", null)
        }
    }
}
