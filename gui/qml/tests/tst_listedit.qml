import QtQuick 2.15
import QtTest 1.15
import "../components"

Item {
    id: appWindow
    width: 520
    height: 300

    Component {
        id: editor
        HXListEdit {
            width: 520
            height: 210
        }
    }

    SignalSpy {
        id: changedSpy
        signalName: "listChanged"
    }

    TestCase {
        name: "HXListEdit"
        when: windowShown

        function cleanup() {
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        function test_add_data() {
            return [
                { tag: "line break becomes a comma", adds: ["a\nb"], list: ["a,b"], signals: 1 },
                { tag: "the same entry twice", adds: ["a\nb", "a\nb"], list: ["a,b"], signals: 1 },
                { tag: "trimmed before the duplicate check", adds: ["x", "  x  "], list: ["x"], signals: 1 },
                { tag: "blank entries are ignored", adds: ["   ", ""], list: [], signals: 0 },
                { tag: "carriage returns too", adds: ["a\r\nb\rc"], list: ["a,b,c"], signals: 1 },
                { tag: "order kept", adds: ["b", "a"], list: ["b", "a"], signals: 2 }
            ]
        }

        function test_add(data) {
            var list = createTemporaryObject(editor, appWindow)
            changedSpy.clear()
            changedSpy.target = list
            for (var i = 0; i < data.adds.length; ++i) {
                list.addElement(data.adds[i])
            }
            compare(list.contentList, data.list)
            compare(list.count, data.list.length)
            compare(changedSpy.count, data.signals)
        }

        function test_delete_selected() {
            var list = createTemporaryObject(editor, appWindow)
            list.setListElements(["a", "b", "c"])
            list.select(0, false)
            list.select(2, true)
            changedSpy.clear()
            changedSpy.target = list
            list.deleteElements()
            compare(list.contentList, ["b"])
            compare(list.count, 1)
            compare(changedSpy.count, 1)
        }
    }
}
