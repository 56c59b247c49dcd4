import QtQuick 2.15
import ScanState 1.0
import ScanType 1.0
import "../components"
import "../components/styles"
import "../../js/GlobalData.js" as GData

// One on-demand scan: starts it, follows its progress and state from the notifications, pauses,
// resumes and stops it, and can ask for the computer to be turned off when the scans end.
HXWindow {
    id: scanWindow
    objectName: "scanWindow"
    property string type: ""
    property var areaList: []
    // Set when the request was refused before any scan: what the window says instead.
    property string refusal: ""
    property var excludePathList: []
    property var excludeExtensionsList: []
    property int scanID: -1
    // -1 until the service's state is known.
    property int scanState: -1
    property int fileAmount: 0
    property int treatsAmount: 0
    property real progress: 0
    property string imageKey: ""
    property string scanText: ""
    property string statusText: qsTr("STARTING SCAN...") + application.emptyString
    property var stopConfirmation: null
    readonly property bool active: scanState === ScanState.SCAN_STATE_RUNNING
                                   || scanState === ScanState.SCAN_STATE_PAUSED
    // The scan is over for good: it completed, was canceled, or could not start.
    readonly property bool ended: refusal !== "" || scanState === ScanState.SCAN_STATE_FINISHED
                                  || scanState === ScanState.SCAN_STATE_CANCELED
                                  || (scanState === ScanState.SCAN_STATE_NOT_STARTED && scanID === -1)
    // "ALL OK" only while nothing says otherwise: never for a scan that was canceled, broke
    // off or could not start, nor for one that completed without analysing a single file
    // (a pseudo file system, a folder of nothing): those tell what they analysed instead.
    readonly property bool allOk: treatsAmount === 0
                                  && (scanState === ScanState.SCAN_STATE_FINISHED ? fileAmount > 0
                                                                                 : !ended && scanState !== ScanState.SCAN_STATE_INTERRUPTED)
    readonly property string analysedText: (fileAmount === 0 ? qsTr("NO FILE ANALYSED")
                                          : fileAmount === 1 ? qsTr("1 FILE ANALYSED")
                                                             : qsTr("%1 FILES ANALYSED").arg(fileAmount))
                                           + application.emptyString
    readonly property string buttonColor: settings.value("ui.screens.finderscan.button.color")
    readonly property string darkColor: settings.value("ui.screens.finderscan.text.dark.color")
    readonly property int panelHeight: Number(settings.value("ui.screens.finderscan.panel.height"))
    signal requestDestroy()

    title: qsTr("Scan of %1").arg(productTypeHandler.productName) + application.emptyString
    color: settings.value("ui.mainscreen.background.color")
    flags: Qt.Window | Qt.WindowCloseButtonHint | Qt.WindowTitleHint | Qt.CustomizeWindowHint
    modality: Qt.NonModal
    selfDestroying: true
    refuseClose: active

    // The kinds of scan: icon, caption, the paths it covers and the service's scan type.
    function kind(name) {
        if (name === "critical") {
            return { "image": "ui.tiles.icon.critical", "text": QT_TR_NOOP("CRITICAL\nAREAS"),
                     "paths": GData.stringList(config.getVectorString("protection.av.critical.areas.list")),
                     "scanType": ScanType.SCAN_TYPE_CRITICAL }
        }
        if (name === "depth") {
            return { "image": "ui.tiles.icon.depth", "text": QT_TR_NOOP("IN\nDEPTH"), "paths": ["/"],
                     "scanType": ScanType.SCAN_TYPE_FULL }
        }
        return { "image": "ui.tiles.icon.custom", "text": QT_TR_NOOP("MADE\nFOR YOU"), "paths": areaList,
                 "scanType": ScanType.SCAN_TYPE_CUSTOM }
    }

    function showScreen() {
        var chosen = kind(type)
        imageKey = chosen.image
        scanText = chosen.text
        areaList = chosen.paths
        if (refusal !== "") {
            scanState = ScanState.SCAN_STATE_NOT_STARTED
            show()
            raise()
            requestActivate()
            return
        }
        console.log("Started scan for:\n\tareaList " + areaList + "\n\texcludePathList " + excludePathList
                    + "\n\texcludeExtensionsList " + excludeExtensionsList)
        scanID = scaner.start(areaList, excludePathList, excludeExtensionsList, chosen.scanType)
        show()
        raise()
        requestActivate()
        if (scanID === -1) {
            scanState = ScanState.SCAN_STATE_NOT_STARTED
        }
    }

    // What the window shows in each state: the buttons' use, the status and the pause image.
    // A scan the service took but has not begun is still starting: only a refused start cannot.
    function stateView(state, started) {
        if (refusal !== "") {
            return { "buttons": false, "text": refusal, "image": "ui.screens.finderscan.stop.button" }
        }
        switch (state) {
        case ScanState.SCAN_STATE_NOT_STARTED:
            return { "buttons": false, "text": started ? QT_TR_NOOP("STARTING SCAN...") : QT_TR_NOOP("CANNOT START SCAN"),
                     "image": "ui.screens.finderscan.resume.button" }
        case ScanState.SCAN_STATE_RUNNING:
            return { "buttons": true, "text": QT_TR_NOOP("SCANNING..."), "image": "ui.screens.finderscan.pause.button" }
        case ScanState.SCAN_STATE_PAUSED:
            return { "buttons": true, "text": QT_TR_NOOP("SCANNING PAUSED"), "image": "ui.screens.finderscan.resume.button" }
        case ScanState.SCAN_STATE_FINISHED:
            return { "buttons": false, "text": QT_TR_NOOP("SCAN COMPLETED"), "image": "ui.screens.finderscan.stop.button" }
        case ScanState.SCAN_STATE_CANCELED:
            return { "buttons": false, "text": QT_TR_NOOP("SCANNING CANCELED"), "image": "ui.screens.finderscan.stop.button" }
        case ScanState.SCAN_STATE_INTERRUPTED:
            return { "buttons": false, "text": QT_TR_NOOP("SCAN INTERRUPTED"), "image": "ui.screens.finderscan.resume.button" }
        }
        return { "buttons": false, "text": QT_TR_NOOP("STARTING SCAN..."), "image": "ui.screens.finderscan.pause.button" }
    }
    readonly property var view: stateView(scanState, scanID !== -1)

    onScanIDChanged: {
        if (scanID !== -1) {
            scanState = scaner.state(scanID)
        }
    }
    onScanStateChanged: {
        if (scanState === ScanState.SCAN_STATE_FINISHED) {
            progress = 100
        }
    }

    function pauseOrResume() {
        if (scanState === ScanState.SCAN_STATE_PAUSED) {
            scaner.resume(scanID)
        } else if (scanState === ScanState.SCAN_STATE_RUNNING) {
            scaner.pause(scanID)
        }
    }

    // destroying: the window goes with the scan once "Yes" cancels it.
    function askToStop(destroying) {
        if (stopConfirmation !== null) {
            stopConfirmation.raise()
            return
        }
        stopConfirmation = stopConfirmationComponent.createObject(scanWindow, { "destroying": destroying })
        stopConfirmation.Component.destruction.connect(function() { scanWindow.stopConfirmation = null })
        stopConfirmation.show()
    }

    onCloseRefused: askToStop(true)
    onWindowClosed: console.log("Closing window for scan " + scanID)

    Connections {
        target: notification
        function onScanProgressNotify(scanId, progressed, total, treats) {
            if (scanId !== scanWindow.scanID) {
                return
            }
            scanWindow.fileAmount = progressed
            scanWindow.treatsAmount = treats
            scanWindow.progress = total > 0 ? progressed / total * 100 : 0
        }
        function onScanStateChanged(scanId, state) {
            console.log("Scan #" + scanId + " state changed to " + state)
            if (scanId === scanWindow.scanID) {
                scanWindow.scanState = state
            }
        }
    }
    Connections {
        target: application
        function onServiceDisconnected() {
            if (scanWindow.scanState !== ScanState.SCAN_STATE_FINISHED) {
                scanWindow.scanState = ScanState.SCAN_STATE_INTERRUPTED
                console.log("Scan interrupted")
            }
        }
    }

    Component {
        id: stopConfirmationComponent
        HXConfirmDialog {
            id: stopDialog
            property bool destroying: false
            width: 300
            height: 90
            panelHeight: 40
            panelMargin: 5
            btnWidth: 83
            btnHeight: 30
            buttonBorderWidth: 1
            buttonBorderColor: scanWindow.darkColor
            acceptText: qsTr("Yes") + application.emptyString
            cencelText: qsTr("No") + application.emptyString
            selfDestroying: true
            buttonBottomMargin: 7
            panelContent: Text {
                anchors.fill: parent
                anchors.margins: 5
                verticalAlignment: Text.AlignVCenter
                text: qsTr("Are you sure you want to stop the scan?") + application.emptyString
                wrapMode: Text.WordWrap
                font.family: fontManager.fontRegularFamily
                font.pixelSize: 14
                color: settings.value("ui.screens.finderscan.text.common.color")
            }
            function centreOverScanWindow() {
                x = scanWindow.x + scanWindow.width / 2 - width / 2
                y = scanWindow.y + scanWindow.height / 2 - height / 2
            }
            Component.onCompleted: centreOverScanWindow()
            onAccepted: {
                scaner.cancel(scanWindow.scanID)
                var destroyScan = destroying
                closeWindow()
                if (destroyScan) {
                    scanWindow.refuseClose = false
                    scanWindow.closeWindow()
                }
            }
        }
    }

    // The top row: status panel, progress square and stop square.
    Rectangle {
        id: statusPanel
        x: 7
        y: 7
        width: scanWindow.width - 2 * scanWindow.panelHeight - 14
        height: scanWindow.panelHeight
        color: settings.value("ui.tiles.scan.color")

        objectName: "statusPanel"
        HXImage {
            id: statusLogo
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.top: parent.top
            anchors.topMargin: 16
            width: Number(settings.value("ui.screens.finderscan.logo.width"))
            height: Number(settings.value("ui.screens.finderscan.logo.height"))
            source: settings.value("ui.window.tivor.logo")
        }
        // A reason (a path that is not there) can be far longer than the state's words: it
        // wraps and shrinks to stay whole inside the panel, clear of the squares beside it.
        Text {
            objectName: "scanStatus"
            anchors.left: statusLogo.left
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.top: statusLogo.bottom
            anchors.topMargin: 6
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 6
            text: qsTr(scanWindow.view.text) + application.emptyString
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            fontSizeMode: Text.Fit
            minimumPixelSize: 8
            verticalAlignment: Text.AlignVCenter
            font.family: fontManager.fontLightFamily
            font.pixelSize: 20
            color: settings.value("ui.screens.finderscan.text.common.color")
        }
    }
    Rectangle {
        id: progressSquare
        anchors.left: statusPanel.right
        anchors.top: statusPanel.top
        width: scanWindow.panelHeight
        height: scanWindow.panelHeight
        color: settings.value("ui.tiles.activated.color")

        HXCircleProgressBar {
            id: circle
            objectName: "progressCircle"
            anchors.centerIn: parent
            value: scanWindow.progress
            lineColor: scanWindow.buttonColor
        }
        HXImgButton {
            id: pauseButton
            objectName: "pauseButton"
            anchors.centerIn: parent
            width: 36
            height: 36
            enabled: scanWindow.view.buttons
            opacity: enabled ? 1 : 0.4
            source: settings.value(scanWindow.view.image)
            contentColor: scanWindow.buttonColor
            onClicked: scanWindow.pauseOrResume()
        }
        Text {
            objectName: "fileAmount"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 6
            text: scanWindow.fileAmount
            font.family: fontManager.fontLightFamily
            font.pixelSize: 12
            color: settings.value("ui.screens.finderscan.text.common.color")
        }
    }
    Rectangle {
        id: stopSquare
        anchors.left: progressSquare.right
        anchors.top: statusPanel.top
        width: scanWindow.panelHeight
        height: scanWindow.panelHeight
        color: settings.value("ui.tiles.custom.color")

        HXImgButton {
            id: stopButton
            objectName: "stopButton"
            anchors.centerIn: parent
            width: 40
            height: 40
            // Nothing is left to stop once the scan is over.
            visible: !scanWindow.ended
            enabled: scanWindow.view.buttons
            opacity: enabled ? 1 : 0.4
            source: settings.value("ui.screens.finderscan.cross.button")
            contentColor: scanWindow.buttonColor
            onClicked: {
                if (scanWindow.active) {
                    scanWindow.askToStop(false)
                }
            }
        }
    }

    // The result: "ALL OK", or what was analysed, or the threats and, once the scan is over,
    // the way to the report.
    Rectangle {
        id: resultButton
        objectName: "resultButton"
        readonly property bool reportReady: scanWindow.treatsAmount > 0
                                            && (scanWindow.scanState === ScanState.SCAN_STATE_FINISHED
                                                || scanWindow.scanState === ScanState.SCAN_STATE_CANCELED)
        anchors.right: parent.right
        anchors.rightMargin: 15
        anchors.top: statusPanel.bottom
        anchors.topMargin: 14
        width: 294
        height: 47
        color: "transparent"
        border.width: 1
        border.color: scanWindow.darkColor

        Row {
            objectName: "allOk"
            visible: scanWindow.allOk
            anchors.centerIn: parent
            spacing: 8
            Text {
                text: qsTr("ALL") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 28
                color: settings.value("ui.text.info.common.color")
            }
            Text {
                text: qsTr("OK") + application.emptyString
                font.family: fontManager.fontBoldFamily
                font.bold: true
                font.pixelSize: 28
                color: settings.value("ui.text.info.common.color")
            }
        }
        Text {
            objectName: "analysed"
            visible: scanWindow.treatsAmount === 0 && !scanWindow.allOk
            anchors.centerIn: parent
            text: scanWindow.analysedText
            font.family: fontManager.fontLightFamily
            font.pixelSize: 20
            color: settings.value("ui.text.info.common.color")
        }
        Column {
            visible: scanWindow.treatsAmount > 0
            anchors.centerIn: parent
            spacing: 2
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                Text {
                    id: threatCount
                    text: scanWindow.treatsAmount
                    font.family: fontManager.fontBoldFamily
                    font.pixelSize: 24
                    color: "red"
                }
                Column {
                    anchors.verticalCenter: threatCount.verticalCenter
                    Text {
                        text: qsTr("THREATS") + application.emptyString
                        font.family: fontManager.fontBoldFamily
                        font.bold: true
                        font.pixelSize: 12
                        color: "red"
                    }
                    Text {
                        text: qsTr("DETECTED") + application.emptyString
                        font.family: fontManager.fontLightFamily
                        font.pixelSize: 12
                        color: "red"
                    }
                }
            }
            Text {
                visible: resultButton.reportReady
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("SEE THE FULL REPORT") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 9
                color: settings.value("ui.text.info.common.color")
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: resultButton.reportReady
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: appWindow.showReport(["file", "process", "archive"], scanWindow.scanID)
        }
    }
    Row {
        anchors.right: resultButton.left
        anchors.rightMargin: 15
        anchors.verticalCenter: resultButton.verticalCenter
        spacing: 8
        HXImage {
            width: 25
            height: 25
            anchors.verticalCenter: parent.verticalCenter
            source: scanWindow.imageKey === "" ? "" : settings.value(scanWindow.imageKey)
            color: settings.value("ui.text.info.common.color")
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr(scanWindow.scanText) + application.emptyString
            font.family: fontManager.fontLightFamily
            font.pixelSize: 12
            color: settings.value("ui.text.info.common.color")
        }
    }

    HXCheckBox {
        id: shutdownBox
        objectName: "shutdownCheckBox"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 17
        enabled: scanWindow.active
        text: qsTr("Turn off my %1 when all scans finished").arg(GData.platformName(Qt.platform.os)) + application.emptyString
        chbFont: Qt.font({ family: fontManager.fontLightFamily, pixelSize: 12 })
        indicatorHeight: 14
        onClicked: scaner.setPendingShutdown(scanWindow.scanID, checked)
    }
}
