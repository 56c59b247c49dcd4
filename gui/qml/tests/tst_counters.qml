import QtQuick 2.15
import QtTest 1.15
import "../components/tiles"
import "../../js/GlobalData.js" as GData

Item {
    id: appWindow
    property var locale: Qt.locale("en_US")
    width: 400
    height: 200

    Component {
        id: column
        HXStatisticColumn {
            label: "Scanned files"
        }
    }

    TestCase {
        name: "Counters"
        when: windowShown

        function cleanup() {
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        function test_counter_data() {
            return [
                { tag: "12345", value: 12345, text: "12,345" },
                { tag: "99999", value: 99999, text: "99,999" },
                { tag: "100000", value: 100000, text: "100 K" },
                { tag: "999999", value: 999999, text: "999 K" },
                { tag: "1234567", value: 1234567, text: "1,234 K" },
                { tag: "99999999", value: 99999999, text: "99,999 K" },
                { tag: "100000000", value: 100000000, text: "100 M" },
                { tag: "1234567890", value: 1234567890, text: "1,234 M" },
                { tag: "0", value: 0, text: "0" },
                { tag: "rounded first", value: 99999.6, text: "100 K" }
            ]
        }

        // Through the column the tiles show, in the root's English locale.
        function test_counter(data) {
            var shown = createTemporaryObject(column, appWindow, { value: data.value })
            compare(shown.counterText, data.text)
        }

        function test_day_suffix_data() {
            var days = [1, 2, 3, 4, 11, 12, 13, 21, 22, 23, 31]
            var suffixes = ["ST", "ND", "RD", "TH", "TH", "TH", "TH", "ST", "ND", "RD", "ST"]
            var rows = []
            for (var i = 0; i < days.length; ++i) {
                rows.push({ tag: String(days[i]), day: days[i], suffix: suffixes[i] })
            }
            return rows
        }

        function test_day_suffix(data) {
            compare(GData.daySuffix(data.day), data.suffix)
        }

        function test_look_switch_data() {
            return [
                { tag: "true", value: "true", on: true },
                { tag: "True", value: "True", on: false },
                { tag: "1", value: "1", on: false },
                { tag: "empty", value: "", on: false },
                { tag: "missing", value: undefined, on: false }
            ]
        }

        function test_look_switch(data) {
            compare(GData.isOn(data.value), data.on)
        }
    }
}
