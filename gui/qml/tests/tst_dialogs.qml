import QtQuick 2.15
import QtTest 1.15
import "../windows"

Item {
    id: appWindow
    width: 800
    height: 600

    Component {
        id: shutdownDialog
        ShutdownDialog { }
    }
    Component {
        id: notificationDialog
        HXNotificationDialog {
            infoText: "Protection is off"
            questionText: "Turn it on?"
        }
    }
    Component {
        id: inputDialog
        HXInputDialog {
            contentTxt: "Extensions"
            txtHolder: "Write here"
            btnTxt: "ADD"
        }
    }
    Component {
        id: aboutWindow
        About { }
    }

    SignalSpy {
        id: spy
    }

    TestCase {
        name: "Dialogs"
        when: windowShown

        function init() {
            diagnosticHandler.reset()
            spy.clear()
        }

        function cleanup() {
            config.clear()
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        function descendant(item, objectName) {
            if (item.objectName === objectName) {
                return item
            }
            for (var i = 0; i < item.children.length; ++i) {
                var found = descendant(item.children[i], objectName)
                if (found !== null) {
                    return found
                }
            }
            return null
        }

        // 3, 2, 1, 0 one second apart, then one forceShutdown about 4 s after opening.
        function test_shutdown_countdown() {
            var dialog = shutdownDialog.createObject(appWindow)
            var seen = [dialog.counter]
            dialog.counterChanged.connect(function() { seen.push(dialog.counter) })
            var opened = Date.now()
            dialog.show()
            tryCompare(diagnosticHandler, "forced", 1, 6000)
            var elapsed = Date.now() - opened
            compare(seen, [3, 2, 1, 0])
            verify(elapsed >= 3800 && elapsed <= 5000, "forced after " + elapsed + " ms")
            wait(1200)
            compare(diagnosticHandler.forced, 1)
            compare(diagnosticHandler.cancelled, 0)
        }

        function test_shutdown_cancel() {
            var dialog = shutdownDialog.createObject(appWindow)
            dialog.show()
            waitForRendering(dialog.contentItem)
            mouseClick(dialog.cancelButton)
            compare(diagnosticHandler.cancelled, 1)
            wait(1500)
            compare(diagnosticHandler.cancelled, 1)
            compare(diagnosticHandler.forced, 0)
        }

        function test_shutdown_turn_off_now() {
            var dialog = shutdownDialog.createObject(appWindow)
            dialog.show()
            waitForRendering(dialog.contentItem)
            mouseClick(dialog.acceptButton)
            compare(diagnosticHandler.forced, 1)
            wait(1500)
            compare(diagnosticHandler.forced, 1)
            compare(diagnosticHandler.cancelled, 0)
        }

        function test_issue_buttons_data() {
            return [
                { tag: "one action", actions: ["Fix"], cells: ["button"] },
                { tag: "two actions", actions: ["Fix", "Later"], cells: ["button", "filler", "button"] },
                { tag: "three actions", actions: ["Fix", "Help", "Later"],
                  cells: ["button", "filler", "button", "button", "filler"] }
            ]
        }

        function test_issue_buttons(data) {
            var dialog = notificationDialog.createObject(appWindow, { actionsName: data.actions })
            dialog.show()
            waitForRendering(dialog.contentItem)
            var cells = []
            var buttons = []
            var row = dialog.buttonRow
            for (var i = 0; i < row.children.length; ++i) {
                var child = row.children[i]
                if (child.kind !== undefined) {
                    cells.push(child.kind)
                    if (child.kind === "button") {
                        buttons.push(child)
                    }
                }
            }
            compare(cells, data.cells)
            // Left to right in the order of the actions.
            for (var b = 1; b < buttons.length; ++b) {
                verify(buttons[b].x > buttons[b - 1].x)
            }
            if (data.actions.length === 1) {
                var centre = row.mapToItem(dialog.contentItem, buttons[0].x + buttons[0].width / 2, 0).x
                fuzzyCompare(centre, dialog.width / 2, 2)
            }
            spy.target = dialog
            spy.signalName = "actionActivated"
            mouseClick(buttons[buttons.length - 1])
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], data.actions.length - 1)
        }

        function test_input_dialog() {
            var dialog = inputDialog.createObject(appWindow)
            dialog.show()
            waitForRendering(dialog.contentItem)
            spy.target = dialog
            spy.signalName = "activated"
            verify(!dialog.button.enabled)
            dialog.forceInputFocus()
            keyClick(Qt.Key_Return)
            compare(spy.count, 0)
            var typed = "exe/com"
            for (var c = 0; c < typed.length; ++c) {
                keyClick(typed.charAt(c))
            }
            verify(dialog.button.enabled)
            keyClick(Qt.Key_Return)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], "exe/com")
            compare(dialog.field.text, "")
            verify(!dialog.button.enabled)
            dialog.closeWindow()
        }

        function test_about_version_data() {
            return [
                { tag: "leading zero", version: "01.2.3", shown: "Version: 1.2.3" },
                { tag: "no leading zero", version: "10.2", shown: "Version: 10.2" },
                { tag: "a lone zero major stays", version: "0.5", shown: "Version: 0.5" }
            ]
        }

        function test_about_version(data) {
            config.setValue("product.version", data.version)
            config.setValue("product.build.version", "4711")
            var about = aboutWindow.createObject(appWindow)
            about.show()
            waitForRendering(about.contentItem)
            compare(descendant(about.contentItem, "version").text, data.shown)
            compare(descendant(about.contentItem, "copyright").text, "\u00a9 " + new Date().getFullYear() + " Halvex")
            about.closeWindow()
        }
    }
}
