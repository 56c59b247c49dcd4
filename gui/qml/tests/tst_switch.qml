import QtQuick 2.15
import QtTest 1.15
import "../components"

Item {
    id: appWindow
    width: 400
    height: 200

    Component {
        id: boundSwitch
        HXSwitchButton {
            property string key: "protection.av.enable"
            onChecked: reset(config.setBool(key, true))
            onUnchecked: reset(config.setBool(key, false))
        }
    }

    SignalSpy {
        id: resetSpy
        signalName: "reseted"
    }

    SignalSpy {
        id: checkedSpy
        signalName: "checked"
    }
    SignalSpy {
        id: uncheckedSpy
        signalName: "unchecked"
    }

    TestCase {
        name: "HXSwitchButton"
        when: windowShown

        function cleanup() {
            config.clear()
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        function test_write_answer_data() {
            return [
                { tag: "refused write springs back", refused: true, state: "off", resets: 1 },
                { tag: "accepted write stays", refused: false, state: "on", resets: 0 }
            ]
        }

        // The user turns the switch on; 500 ms later it shows what the back-end answered.
        function test_write_answer(data) {
            if (data.refused) {
                config.refuse("protection.av.enable")
            }
            var button = createTemporaryObject(boundSwitch, appWindow)
            resetSpy.clear()
            resetSpy.target = button
            mouseClick(button, 5, button.height / 2)
            compare(button.state, "on")
            wait(300)
            compare(button.state, "on", "the answer shows only after 500 ms")
            tryCompare(button, "state", data.state, 1000)
            wait(100)
            compare(resetSpy.count, data.resets)
            if (data.resets > 0) {
                compare(resetSpy.signalArguments[0][0], false)
            }
            verify(config.calls.indexOf("setBool protection.av.enable 0 true") !== -1, config.calls.join("; "))
        }

        function test_toggle_signals() {
            var button = createTemporaryObject(boundSwitch, appWindow)
            checkedSpy.clear()
            checkedSpy.target = button
            uncheckedSpy.clear()
            uncheckedSpy.target = button
            button.toggle()
            button.toggle()
            compare(checkedSpy.count, 1)
            compare(uncheckedSpy.count, 1)
            compare(button.state, "off")
        }
    }
}
