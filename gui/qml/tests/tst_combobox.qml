import QtQuick 2.15
import QtTest 1.15
import "../components"

Item {
    id: appWindow
    width: 400
    height: 200

    ListModel {
        id: languages
        ListElement { text: "English"; value: "eng" }
        ListElement { text: "Deutsch"; value: "deu" }
        ListElement { text: "English"; value: "en2" }
    }

    HXComboBox {
        id: box
        model: languages
        textRole: "text"
    }

    TestCase {
        name: "HXComboBox"
        when: windowShown

        function cleanup() {
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        function test_findIndex_data() {
            return [
                { tag: "missing", text: "Suomi", index: -1 },
                { tag: "first of two", text: "English", index: 0 },
                { tag: "second", text: "Deutsch", index: 1 },
                { tag: "case matters", text: "english", index: -1 },
                { tag: "empty", text: "", index: -1 }
            ]
        }

        function test_findIndex(data) {
            compare(box.findIndex(languages, data.text), data.index)
        }

        function test_findIndex_of_an_array() {
            compare(box.findIndex([{ text: "a" }, { text: "b" }], "b"), 1)
            compare(box.findIndex([], "b"), -1)
        }
    }
}
