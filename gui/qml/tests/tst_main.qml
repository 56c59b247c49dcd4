import QtQuick 2.15
import QtTest 1.15

Item {
    id: holder
    width: 800
    height: 600

    Loader {
        id: root
        anchors.fill: parent
    }

    TestCase {
        name: "MainScreen"
        when: windowShown

        function init() {
            config.setValue("protection.av.enable", true)
            root.source = "../main.qml"
            compare(root.status, Loader.Ready)
            application.initUI()
        }

        function cleanup() {
            root.source = ""
            config.clear()
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        function named(item, objectName) {
            if (item.objectName === objectName) {
                return item
            }
            for (var i = 0; i < item.children.length; ++i) {
                var found = named(item.children[i], objectName)
                if (found !== null) {
                    return found
                }
            }
            return null
        }

        function test_start_screen_then_settings_keeps_the_tab_chosen_during_the_slide() {
            var screens = named(root.item, "mainScreen")
            compare(screens.screenNumber, 2)
            tryVerify(function() { return named(root.item, "tileBoard") !== null })
            screens.goToScreen("GData.screens.settings")
            verify(screens.transitionRunning)
            // A tab chosen on the incoming copy survives the hand-over.
            screens.getScreen().tabIndex = 2
            tryVerify(function() { return !screens.transitionRunning })
            compare(screens.view.item.objectName, "settingsScreen")
            compare(screens.view.item.tabIndex, 2)
            compare(screens.currentIndex, 1)
        }

        function test_swipe_bar_clicks_are_ignored_during_a_slide() {
            var screens = named(root.item, "mainScreen")
            screens.nextScreen()
            verify(screens.transitionRunning)
            mouseClick(named(root.item, "swipeButton0"))
            tryVerify(function() { return !screens.transitionRunning })
            compare(screens.currentIndex, 1)
            mouseClick(named(root.item, "swipeButton0"))
            compare(screens.currentIndex, 0)
        }

        function test_unknown_or_out_of_range_screens_change_nothing_data() {
            return [
                { tag: "unknown identifier", go: function(s) { s.goToScreen("GData.screens.nowhere") } },
                { tag: "before the first", go: function(s) { s.prevScreen() } },
                { tag: "past the last", go: function(s) { s.screenChanged(2) } }
            ]
        }

        function test_unknown_or_out_of_range_screens_change_nothing(data) {
            var screens = named(root.item, "mainScreen")
            data.go(screens)
            verify(!screens.transitionRunning)
            compare(screens.currentIndex, 0)
        }

        function test_the_community_window_opens_only_while_the_root_is_enabled() {
            var community = root.item.communityWindow
            verify(!community.visible)
            root.item.enabled = false
            application.socialNetworkClicked()
            verify(!community.visible)
            root.item.enabled = true
            application.socialNetworkClicked()
            verify(community.visible)
            community.closeWindow()
            verify(!community.visible)
        }

        function test_closing_the_window_on_the_settings_returns_to_the_start() {
            var screens = named(root.item, "mainScreen")
            screens.nextScreen()
            tryVerify(function() { return !screens.transitionRunning })
            application.closedMainWindow()
            tryVerify(function() { return !screens.transitionRunning && screens.currentIndex === 0 })
            compare(screens.view.item.objectName, "tileBoard")
        }
    }
}
