import QtQuick 2.15
import "../components"

// The countdown before the computer is turned off once the scans that asked for it are over.
// Whichever way it closes, exactly one of forceShutdown and cancelPendingShutdown is called.
HXConfirmDialog {
    id: shutdown
    property int counter: Number(settings.value("ui.window.shutdown.counter"))
    property bool forced: false

    title: qsTr("Computer Shutdown") + application.emptyString
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint
    panelHeight: Number(settings.value("ui.window.shutdown.panel.height"))
    acceptText: qsTr("Turn off now") + application.emptyString
    cencelText: qsTr("Cancel") + application.emptyString
    fontPixelSize: 16
    selfDestroying: true

    onAccepted: {
        forced = true
        closeWindow()
    }
    onWindowClosed: {
        countdown.stop()
        if (forced) {
            diagnosticHandler.forceShutdown()
        } else {
            diagnosticHandler.cancelPendingShutdown()
        }
    }

    Timer {
        id: countdown
        interval: 1000
        repeat: true
        running: true
        onTriggered: {
            if (shutdown.counter === 0) {
                shutdown.forced = true
                shutdown.closeWindow()
            } else {
                shutdown.counter -= 1
            }
        }
    }

    panelContent: Row {
        anchors.fill: parent
        anchors.leftMargin: 15
        spacing: 10
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: settings.value("ui.window.tivor.logo")
            width: Number(settings.value("ui.window.shutdown.logo.width"))
            fillMode: Image.PreserveAspectFit
            sourceSize.width: width
            height: Number(settings.value("ui.window.shutdown.logo.height"))
            sourceSize.height: height
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("The computer will shutdown in ") + application.emptyString
            font.family: fontManager.fontRegularFamily
            font.pixelSize: 20
            color: settings.value("ui.text.info.common.color")
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "shutdownCounter"
                width: 22
                text: shutdown.counter
                font.family: fontManager.fontBoldFamily
                font.bold: true
                font.pixelSize: 21
                color: settings.value("ui.text.warning.color")
            }
            Text {
                text: qsTr("second(s)") + application.emptyString
                font.family: fontManager.fontRegularFamily
                font.pixelSize: 20
                color: settings.value("ui.text.info.common.color")
            }
        }
    }
}
