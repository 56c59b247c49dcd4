import QtQuick 2.15
import HXISOConverter 1.0
import FontManager 1.0
import TivorURLRedirector 1.0
import ProtectionIssueInfo 1.0
import "components"
import "windows"
import "components/styles"
import "../js/GlobalData.js" as GData

// The root of the main window: the options row, the screen holder with its swipe bar and edge
// arrows, and the functions through which the application, the tiles and the screens open the
// program's windows.
Rectangle {
    id: appWindow
    property var locale: Qt.locale(converter.toISO_639_1(config.getString("product.language")))
    property var scans: []
    property var shutdownDialog: null
    property var quarantineWindow: null
    property var reportWindow: null
    property var notificationDialog: null
    property var zaZodizozDialog: null
    property var alertDialog: null
    property int alertDialogType: -1
    readonly property alias communityWindow: community

    width: Number(settings.value("ui.mainscreen.width"))
    height: Number(settings.value("ui.mainscreen.height"))
    color: settings.value("ui.mainscreen.background.color")

    ISOConverter {
        id: converter
    }
    FontManager {
        id: fontManager
    }
    TivorURLRedirector {
        id: linkBuilder
    }
    Community {
        id: community
        visible: false
    }

    function rebuildLocale() {
        locale = Qt.locale(converter.toISO_639_1(config.getString("product.language")))
    }

    // Windows belong to the application object: top-level, and kept until they close.
    function createWindow(path, properties) {
        var component = Qt.createComponent(path)
        if (component.status !== Component.Ready) {
            console.error("Cannot create " + path + ": " + component.errorString())
            return null
        }
        return component.createObject(application, properties === undefined ? {} : properties)
    }

    function addScan(scan) {
        if (scan === null) {
            return
        }
        var list = scans.slice()
        list.push(scan)
        scans = list
        scan.Component.destruction.connect(function() {
            var remaining = scans.slice()
            var at = remaining.indexOf(scan)
            if (at !== -1) {
                remaining.splice(at, 1)
                scans = remaining
            }
        })
        scan.showScreen()
    }

    function startScan(type) {
        console.log("startScan", type)
        addScan(createWindow("qrc:/qml/windows/ScanWindow.qml", { "type": type }))
        return true
    }

    function startCustomScan(areaList) {
        console.log("startCustomScan", JSON.stringify(areaList))
        addScan(createWindow("qrc:/qml/windows/ScanWindow.qml", { "type": "custom", "areaList": areaList }))
        return true
    }

    // A scan window that only says why the request it came from cannot be scanned.
    function refuseCustomScan(reason) {
        console.log("refuseCustomScan", reason)
        addScan(createWindow("qrc:/qml/windows/ScanWindow.qml", { "type": "custom", "refusal": reason }))
        return true
    }

    // A file chooser per use; `onPaths` gets the picked paths, then the chooser closes.
    function openFileDialog(title, text, btnTxt, onPaths) {
        var dialog = createWindow("qrc:/qml/components/HXFileDialog.qml",
                                  { "title": title, "contentTxt": text, "btnTxt": btnTxt })
        if (dialog === null) {
            return null
        }
        dialog.accepted.connect(function() {
            var paths = dialog.listPaths.slice()
            dialog.closeWindow()
            onPaths(paths)
        })
        dialog.show()
        return dialog
    }

    function showShutdownDialog() {
        if (shutdownDialog !== null) {
            return
        }
        shutdownDialog = createWindow("qrc:/qml/windows/ShutdownDialog.qml")
        if (shutdownDialog !== null) {
            shutdownDialog.Component.destruction.connect(function() { appWindow.shutdownDialog = null })
            shutdownDialog.show()
        }
    }

    function showQurantine() {
        if (quarantineWindow !== null) {
            quarantineWindow.raise()
            return
        }
        quarantineWindow = createWindow("qrc:/qml/windows/Quarantine.qml")
        if (quarantineWindow !== null) {
            quarantineWindow.Component.destruction.connect(function() { appWindow.quarantineWindow = null })
            quarantineWindow.show()
        }
    }

    function showReport(filterTypes, scanId) {
        if (reportWindow === null) {
            reportWindow = createWindow("qrc:/qml/windows/Report.qml")
            if (reportWindow === null) {
                return
            }
            reportWindow.Component.destruction.connect(function() { appWindow.reportWindow = null })
        }
        reportWindow.showReport(filterTypes, scanId)
    }

    function showZaZodizozDialog(source, relogin) {
        if (zaZodizozDialog !== null) {
            zaZodizozDialog.raise()
            return
        }
        zaZodizozDialog = createWindow("qrc:/qml/windows/ZaZodizoz.qml", { "source": source, "relogin": relogin })
        if (zaZodizozDialog !== null) {
            zaZodizozDialog.Component.destruction.connect(function() { appWindow.zaZodizozDialog = null })
            zaZodizozDialog.show()
        }
    }

    // Only a failed authentication has an alert; a requested password opens the password window.
    function showVpnAlert(error) {
        // The VPN back-end's VPN_PASSWORD_REQUESTED and VPN_AUTHENTICATION_FAILED.
        if (error === 4) {
            showZaZodizozDialog("ZAZODIZOZ_AREA", true)
            return
        }
        if (error !== 1) {
            return
        }
        if (alertDialog !== null && alertDialogType === error) {
            alertDialog.raise()
            return
        }
        alertDialogType = error
        alertDialog = createWindow("qrc:/qml/windows/HXVpnAlert.qml", { "errorCode": error })
        if (alertDialog !== null) {
            var shown = alertDialog
            shown.Component.destruction.connect(function() {
                if (appWindow.alertDialog === shown) {
                    appWindow.alertDialog = null
                }
            })
            shown.show()
        }
    }

    function openIssueDialog(info, answer) {
        var dialog = createWindow("qrc:/qml/windows/HXNotificationDialog.qml", {
            "infoText": info.title,
            "questionText": info.subtitle,
            "additionalText": info.additionalInfo,
            "actionsName": info.actionNamesList
        })
        if (dialog === null) {
            return null
        }
        var names = info.actionNamesList
        dialog.actionActivated.connect(function(id) {
            console.log(names[id] + " clicked")
            if (answer) {
                protectionIssuesList.answerAction(id)
            } else {
                protectionIssuesList.action(id)
            }
        })
        dialog.show()
        return dialog
    }

    function showNotificationDialog() {
        if (notificationDialog !== null) {
            notificationDialog.raise()
            return true
        }
        var info = issueInfo.createObject(appWindow)
        protectionIssuesList.getEventAnswer(info)
        notificationDialog = openIssueDialog(info, true)
        info.destroy()
        if (notificationDialog !== null) {
            notificationDialog.Component.destruction.connect(function() { appWindow.notificationDialog = null })
        }
        return true
    }

    function showAbout() {
        var about = createWindow("qrc:/qml/windows/About.qml")
        if (about !== null) {
            about.show()
        }
    }

    Component {
        id: issueInfo
        ProtectionIssueInfo { }
    }

    Connections {
        target: application
        function onInitUI() {
            mainScreen.addScreen(GData.screens.start, "qrc:/qml/screens/tileBoard.qml", true)
            if (GData.isOn(settings.value("ui.screen.configuration.enabled"))) {
                mainScreen.addScreen(GData.screens.settings, "qrc:/qml/screens/settings.qml", false)
            }
            mainScreen.loadFirstScreen()
        }
        function onSocialNetworkClicked() {
            if (appWindow.enabled) {
                community.show()
            }
        }
        function onLanguageChanged() {
            appWindow.rebuildLocale()
        }
        function onClosedMainWindow() {
            if (mainScreen.currentIndex === 0) {
                var board = mainScreen.view.item
                if (board !== null && board.popupBack !== undefined) {
                    board.popupBack()
                }
            } else {
                mainScreen.screenChanged(0)
            }
        }
    }
    Connections {
        target: notification
        function onShutdownReadyNotify() {
            appWindow.showShutdownDialog()
        }
    }
    Connections {
        target: vpn
        function onError(error) {
            appWindow.showVpnAlert(error)
        }
    }

    HXScreenHolder {
        id: mainScreen
        objectName: "mainScreen"
        anchors.fill: parent
    }

    HXOptionsRow {
        id: optionsRow
        objectName: "optionsRow"
        anchors.right: parent.right
        anchors.rightMargin: mainScreen.margin
        y: (mainScreen.topMargin - 25) / 2
        menu: optionsMenu
        onIssueDialogRequested: {
            appWindow.openIssueDialog(info, false)
            info.destroy()
        }
    }

    HXMenu {
        id: optionsMenu
        rightAlignment: true
        style: HXMenuStyleOptions { }

        HXMenuItem {
            text: qsTr("Behavior, ideas and solutions") + application.emptyString
            visible: GData.isOn(settings.value("ui.options.menu.feedback.enabled"))
            onTriggered: linkBuilder.redirectTo("YourOpinion")
        }
        HXMenuItem {
            text: qsTr("Online support") + application.emptyString
            visible: GData.isOn(settings.value("ui.options.menu.additional.enabled"))
            onTriggered: linkBuilder.redirectTo("TechSupport")
        }
        HXMenuItem {
            separator: true
            visible: GData.isOn(settings.value("ui.options.menu.additional.enabled"))
        }
        HXMenuItem {
            text: qsTr("Help") + application.emptyString
            onTriggered: linkBuilder.redirectTo("WebHelp", { "TopicId": 0 })
        }
        HXMenuItem {
            text: qsTr("Configuration") + application.emptyString
            visible: GData.isOn(settings.value("ui.options.menu.additional.enabled"))
            onTriggered: {
                mainScreen.goToScreen(GData.screens.settings)
                var screen = mainScreen.getScreen()
                if (screen !== null && screen.tabIndex !== undefined) {
                    screen.tabIndex = 0
                }
            }
        }
        HXMenuItem {
            text: qsTr("About %1").arg(productTypeHandler.productName) + application.emptyString
            onTriggered: appWindow.showAbout()
        }
    }

    // The names the application publishes, reported once the window is built (the tray comes
    // last, after the window is shown).
    Timer {
        interval: 0
        running: true
        onTriggered: {
            var published = [
                ["settings", typeof settings !== "undefined" && settings !== null],
                ["config", typeof config !== "undefined" && config !== null],
                ["application", typeof application !== "undefined" && application !== null],
                ["notification", typeof notification !== "undefined" && notification !== null],
                ["debugHandler", typeof debugHandler !== "undefined" && debugHandler !== null],
                ["updateHandler", typeof updateHandler !== "undefined" && updateHandler !== null],
                ["serviceReport", typeof serviceReport !== "undefined" && serviceReport !== null],
                ["scaner", typeof scaner !== "undefined" && scaner !== null],
                ["scheduler", typeof scheduler !== "undefined" && scheduler !== null],
                ["vpn", typeof vpn !== "undefined" && vpn !== null],
                ["quarantine", typeof quarantine !== "undefined" && quarantine !== null],
                ["realWidth", typeof realWidth === "number" && realWidth > 0],
                ["realHeight", typeof realHeight === "number" && realHeight > 0],
                ["diagnosticHandler", typeof diagnosticHandler !== "undefined" && diagnosticHandler !== null],
                ["reportPrinter", typeof reportPrinter !== "undefined" && reportPrinter !== null],
                ["productTypeHandler", typeof productTypeHandler !== "undefined" && productTypeHandler !== null],
                ["protectionIssuesList", typeof protectionIssuesList !== "undefined" && protectionIssuesList !== null],
                ["trayIcon", typeof trayIcon !== "undefined" && trayIcon !== null]
            ]
            for (var i = 0; i < published.length; ++i) {
                console.log("context: " + published[i][0] + (published[i][1] ? " ok" : " missing"))
            }
        }
    }
}
