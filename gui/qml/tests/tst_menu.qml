import QtQuick 2.15
import QtTest 1.15
import "../components"

Item {
    id: appWindow
    width: 800
    height: 600

    property var triggered: []

    HXMenu {
        id: menu
        x: 700
        y: 40
        rightAlignment: true
        HXMenuItem { text: "Hidden"; visible: false; onTriggered: appWindow.triggered.push("Hidden") }
        HXMenuItem { text: "Help"; onTriggered: appWindow.triggered.push("Help") }
        HXMenuItem { separator: true }
        HXMenuItem { text: "Off"; enabled: false; onTriggered: appWindow.triggered.push("Off") }
        HXMenuItem { text: "About"; onTriggered: appWindow.triggered.push("About") }
    }

    TestCase {
        name: "HXMenu"
        when: windowShown

        function init() {
            appWindow.triggered = []
        }

        function cleanup() {
            menu.close()
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        function test_keys_skip_hidden_disabled_and_separators_data() {
            return [
                { tag: "first usable", keys: [Qt.Key_Down], fired: ["Help"] },
                { tag: "past the separator and the disabled entry", keys: [Qt.Key_Down, Qt.Key_Down], fired: ["About"] },
                { tag: "wraps upwards", keys: [Qt.Key_Up], fired: ["About"] },
                { tag: "escape closes", keys: [Qt.Key_Down, Qt.Key_Escape], fired: [] }
            ]
        }

        function test_keys_skip_hidden_disabled_and_separators(data) {
            menu.showMenu(Qt.point(0, 0))
            verify(menu.opened)
            for (var i = 0; i < data.keys.length; ++i) {
                keyClick(data.keys[i])
            }
            if (menu.opened) {
                keyClick(Qt.Key_Return)
            }
            compare(appWindow.triggered, data.fired)
            verify(!menu.opened, "triggering or escape closes the menu")
        }
    }
}
