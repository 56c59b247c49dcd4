import QtQuick 2.15
import QtTest 1.15
import "../windows"

Item {
    id: appWindow
    width: 600
    height: 400

    Component {
        id: proxyDialog
        ProxyDialog { }
    }

    TestCase {
        name: "ProxyDialog"
        when: windowShown

        function cleanup() {
            config.clear()
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        // Each character goes in as a keystroke does, so the field keeps what can still become
        // a port and drops the character that cannot.
        function test_the_port_field_takes_only_what_can_be_a_port_data() {
            return [
                { tag: "one digit too many", typed: "70000", shows: "7000" },
                { tag: "the largest port", typed: "65535", shows: "65535" },
                { tag: "one past the largest", typed: "65536", shows: "6553" },
                { tag: "five digits below 60000", typed: "59999", shows: "59999" },
                { tag: "six digits", typed: "123456", shows: "12345" },
                { tag: "letters and signs", typed: "-8a0.", shows: "80" },
                { tag: "a common port", typed: "3128", shows: "3128" }
            ]
        }
        function test_the_port_field_takes_only_what_can_be_a_port(data) {
            var dialog = createTemporaryObject(proxyDialog, appWindow)
            var field = findChild(dialog.contentItem, "proxyPort")
            verify(field !== null)
            compare(field.text, "", "no stored port shows an empty field")
            for (var i = 0; i < data.typed.length; ++i) {
                field.insert(field.length, data.typed[i])
            }
            compare(field.text, data.shows)
        }
    }
}
