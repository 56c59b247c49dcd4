import QtQuick 2.15
import QtQuick.Window 2.15

// A fixed-size, application-modal top-level window, centred over the main window when it is
// complete.
Window {
    id: hxWindow
    property bool selfDestroying: false
    // While set, a close from the window manager is refused and reported instead.
    property bool refuseClose: false
    signal closeRefused()

    width: Number(settings.value("ui.window.general.width"))
    height: Number(settings.value("ui.window.general.height"))
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.WindowCloseButtonHint | Qt.WindowTitleHint | Qt.CustomizeWindowHint

    function centreOverMainWindow() {
        var rootWidth = typeof appWindow !== "undefined" && appWindow !== null ? appWindow.width
                                                                               : Number(settings.value("ui.mainscreen.width"))
        var rootHeight = typeof appWindow !== "undefined" && appWindow !== null ? appWindow.height
                                                                                : Number(settings.value("ui.mainscreen.height"))
        x = application.x + rootWidth / 2 - width / 2
        y = application.y + rootHeight / 2 - height / 2
    }

    // Whichever way it is closed (a button, the window manager), the window reports it once and
    // a self-destroying one goes away.
    property bool closedOnce: false
    signal windowClosed()

    function closeWindow() {
        finish()
        close()
    }

    function finish() {
        if (closedOnce) {
            return
        }
        closedOnce = true
        windowClosed()
        if (selfDestroying) {
            hxWindow.destroy()
        }
    }

    Component.onCompleted: centreOverMainWindow()
    onVisibleChanged: {
        if (visible) {
            closedOnce = false
        }
    }
    onClosing: function(close) {
        if (refuseClose) {
            close.accepted = false
            closeRefused()
            return
        }
        finish()
    }
}
