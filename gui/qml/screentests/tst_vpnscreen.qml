import QtQuick 2.15
import QtTest 1.15

Item {
    id: appWindow
    width: 900
    height: 640

    TestCase {
        name: "VpnScreen"
        when: windowShown

        readonly property Component vpnScreen: Qt.createComponent(Qt.resolvedUrl("../screens/vpnscreen.qml"))
        // The back-end's states, as VPNManager numbers them.
        readonly property int uninitialized: 0
        readonly property int initialized: 1
        readonly property int loggingIn: 2
        readonly property int disconnected: 4
        readonly property int connecting: 5
        readonly property int disconnecting: 6
        readonly property int connected: 7

        function init() {
            vpn.realState = uninitialized
            vpn.loginInProgress = false
            vpn.isConnected = false
            vpn.country = ""
            vpn.countries = ["de", "fr"]
            vpn.calls = []
        }

        function cleanup() {
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        function open() {
            verify(vpnScreen.status === Component.Ready, vpnScreen.errorString())
            return createTemporaryObject(vpnScreen, appWindow, { "width": 900, "height": 640 })
        }

        function checkShows(screen, expected) {
            compare(findChild(screen, "vpnStatus").text, expected.status, "status")
            var button = findChild(screen, "vpnMainButton")
            compare(button.text, expected.button, "button")
            compare(button.enabled, expected.buttonEnabled, "button enabled")
            compare(findChild(screen, "vpnScreenCountryBox").enabled, expected.boxEnabled, "country box enabled")
        }

        // Before the login the only way on is "LOGIN"; the country is chosen only while
        // disconnected; nothing is pressed while a change is under way.
        function test_each_state_shows_its_text_button_and_country_box_data() {
            return [
                { tag: "uninitialized", state: uninitialized, login: false, isConnected: false, country: "",
                  status: "DISCONNECTED", button: "LOGIN", buttonEnabled: true, boxEnabled: false },
                { tag: "initialized", state: initialized, login: false, isConnected: false, country: "",
                  status: "DISCONNECTED", button: "LOGIN", buttonEnabled: true, boxEnabled: false },
                { tag: "logging in", state: loggingIn, login: true, isConnected: false, country: "",
                  status: "CONNECTING...", button: "LOGIN", buttonEnabled: false, boxEnabled: false },
                { tag: "disconnected", state: disconnected, login: false, isConnected: false, country: "",
                  status: "DISCONNECTED", button: "CONNECT", buttonEnabled: true, boxEnabled: true },
                { tag: "connecting", state: connecting, login: false, isConnected: false, country: "",
                  status: "CONNECTING...", button: "CONNECT", buttonEnabled: false, boxEnabled: false },
                { tag: "disconnecting", state: disconnecting, login: false, isConnected: true, country: "de",
                  status: "DISCONNECTING...", button: "DISCONNECT", buttonEnabled: false, boxEnabled: false },
                { tag: "connected", state: connected, login: false, isConnected: true, country: "de",
                  status: "CONNECTED (Germany)", button: "DISCONNECT", buttonEnabled: true, boxEnabled: false }
            ]
        }
        function test_each_state_shows_its_text_button_and_country_box(data) {
            vpn.realState = data.state
            vpn.loginInProgress = data.login
            vpn.isConnected = data.isConnected
            vpn.country = data.country
            checkShows(open(), data)
        }

        // A connection as the back-end reports it: the change announced, then the state.
        function test_the_screen_follows_a_connection() {
            vpn.realState = disconnected
            var screen = open()
            findChild(screen, "vpnMainButton").clicked()
            compare(vpn.calls, ["connect any"])
            vpn.connectionChanging(true)
            vpn.realState = connecting
            checkShows(screen, { status: "CONNECTING...", button: "CONNECT", buttonEnabled: false, boxEnabled: false })
            vpn.country = "de"
            vpn.realState = connected
            vpn.isConnected = true
            checkShows(screen, { status: "CONNECTED (Germany)", button: "DISCONNECT", buttonEnabled: true, boxEnabled: false })
        }

        // The status is built again when the language changes, not only when the state does.
        function test_a_language_change_builds_the_status_again() {
            vpn.realState = connected
            vpn.isConnected = true
            vpn.country = "de"
            var screen = open()
            checkShows(screen, { status: "CONNECTED (Germany)", button: "DISCONNECT", buttonEnabled: true, boxEnabled: false })
            // The country changes with no state change: only a rebuild shows it.
            vpn.country = "fr"
            compare(findChild(screen, "vpnStatus").text, "CONNECTED (Germany)")
            application.languageChanged()
            compare(findChild(screen, "vpnStatus").text, "CONNECTED (France)")
        }

        // The closed box's icon; its parent is the whole label (icon and text).
        function countryIcon(screen) {
            var icon = findChild(screen, "countryBoxFlag")
            return icon !== null ? icon : findChild(screen, "countryBoxWorldIcon")
        }

        // Before the login the box names no country; after it, the country comes with its flag,
        // "Automatic" with the world in the info text's colour.
        function test_the_box_shows_its_entry_with_its_icon_only_once_logged_in_data() {
            return [
                { tag: "before the login", state: uninitialized, country: "de", shown: false },
                { tag: "logging in", state: loggingIn, country: "", shown: false },
                { tag: "automatic", state: disconnected, country: "", shown: true, icon: "countryBoxWorldIcon",
                  source: settings.value("ui.icon.world.source"), color: settings.value("ui.text.info.common.color") },
                { tag: "a country", state: disconnected, country: "fr", shown: true, icon: "countryBoxFlag",
                  source: settings.value("ui.icons.flags.path") + "FR.png", color: "" },
                { tag: "connected", state: connected, country: "de", shown: true, icon: "countryBoxFlag",
                  source: settings.value("ui.icons.flags.path") + "DE.png", color: "" }
            ]
        }
        function test_the_box_shows_its_entry_with_its_icon_only_once_logged_in(data) {
            vpn.realState = data.state
            vpn.isConnected = data.state === connected
            vpn.country = data.country
            var icon = countryIcon(open())
            verify(icon !== null)
            compare(icon.parent.visible, data.shown, "label shown")
            if (!data.shown) {
                return
            }
            compare(icon.objectName, data.icon)
            compare(icon.source.toString(), data.source)
            compare(icon.color, data.color)
            verify(icon.visible)
            compare(icon.width, 28)
            compare(icon.height, 28)
            tryCompare(icon, "status", Image.Ready)
        }

        // A country the service lists only later gets its flag then; a choice brings its own icon.
        function test_the_icon_follows_the_list_and_the_choice() {
            vpn.realState = disconnected
            vpn.country = "fr"
            vpn.countries = []
            var screen = open()
            var icon = countryIcon(screen)
            verify(!icon.visible, "no entry, no icon")
            vpn.countries = ["de", "fr"]
            compare(icon.source.toString(), settings.value("ui.icons.flags.path") + "FR.png")
            verify(icon.visible)
            var box = findChild(screen, "vpnScreenCountryBox")
            box.activated(0)
            compare(icon.objectName, "countryBoxWorldIcon")
            compare(icon.color, settings.value("ui.text.info.common.color"))
            box.activated(1)
            compare(icon.source.toString(), settings.value("ui.icons.flags.path") + "DE.png")
            compare(icon.color, "")
        }

        // A refused login sends the screen back to "LOGIN".
        function test_a_failed_login_asks_for_the_login_again() {
            vpn.realState = disconnected
            var screen = open()
            vpn.error(1)
            checkShows(screen, { status: "DISCONNECTED", button: "LOGIN", buttonEnabled: true, boxEnabled: false })
            findChild(screen, "vpnMainButton").clicked()
            compare(vpn.calls, ["login"])
        }
    }
}
