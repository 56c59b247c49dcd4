import QtQuick 2.15
import QtTest 1.15
import "../components"

Item {
    id: appWindow
    width: 600
    height: 200

    Component {
        id: boundRow
        HXSettingsRow {
            width: 520
            text: "Activate"
            configKey: "protection.av.enable"
        }
    }

    TestCase {
        name: "SettingsRow"
        when: windowShown

        function cleanup() {
            config.clear()
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        function test_a_bound_row_shows_the_key_and_springs_back_when_the_write_is_refused_data() {
            return [
                { tag: "accepted", refused: false, stored: false, after: "on" },
                { tag: "refused", refused: true, stored: false, after: "off" },
                { tag: "refused from on", refused: true, stored: true, after: "on" }
            ]
        }
        function test_a_bound_row_shows_the_key_and_springs_back_when_the_write_is_refused(data) {
            config.setValue("protection.av.enable", data.stored)
            if (data.refused) {
                config.refuse("protection.av.enable")
            }
            var row = createTemporaryObject(boundRow, appWindow)
            compare(row.button.state, data.stored ? "on" : "off")
            row.button.toggle()
            compare(row.button.state, data.stored ? "off" : "on", "the move shows at once")
            wait(200)
            compare(row.button.state, data.stored ? "off" : "on", "and stays until the reset")
            tryCompare(row.button, "state", data.after, 1000)
        }

        function test_an_unbound_row_writes_nothing_and_reports_the_move() {
            var row = createTemporaryObject(boundRow, appWindow, { "configKey": "", "btnChecked": true })
            var moves = []
            row.checked.connect(function(value) { moves.push(value) })
            compare(row.button.state, "on")
            row.button.toggle()
            compare(moves, [false])
            wait(700)
            compare(row.button.state, "off")
        }
    }
}
