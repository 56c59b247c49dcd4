import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import QuarantineModels 1.0
import TivorURLRedirector 1.0
import "../components"
import "../components/styles"

// The files in quarantine and the ones restored from it: restore, delete or return them.
Window {
    id: quarantineWindow
    objectName: "quarantineWindow"
    property int filesNoExcluded: quarantine.getItemsCount(QuarantineModel.QUARANTINE_FILTER_FLAG_NO_EXCLUDED)
    property int filesExcluded: quarantine.getItemsCount(QuarantineModel.QUARANTINE_FILTER_FLAG_EXCLUDED)
    property int btnWidth: 228
    property int btnHeight: 38
    property int sideMargin: 50
    property bool refreshPending: false
    property var confirmation: null
    readonly property var currentTable: tabs.currentIndex === 0 ? quarantinedTab.item : recoveredTab.item

    title: qsTr("Quarantine - %1").arg(productTypeHandler.productName) + application.emptyString
    width: Number(settings.value("ui.mainscreen.width"))
    height: Number(settings.value("ui.mainscreen.height")) + Number(settings.value("ui.statusbar.height"))
    minimumWidth: Number(settings.value("ui.mainscreen.width"))
    minimumHeight: Number(settings.value("ui.mainscreen.height")) + Number(settings.value("ui.statusbar.height"))
    color: settings.value("ui.screens.finderscan.background.color")

    function tables() {
        var all = []
        if (quarantinedTab.item !== null) {
            all.push(quarantinedTab.item)
        }
        if (recoveredTab.item !== null) {
            all.push(recoveredTab.item)
        }
        return all
    }

    function refresh() {
        filesNoExcluded = quarantine.getItemsCount(QuarantineModel.QUARANTINE_FILTER_FLAG_NO_EXCLUDED)
        filesExcluded = quarantine.getItemsCount(QuarantineModel.QUARANTINE_FILTER_FLAG_EXCLUDED)
        var all = tables()
        for (var i = 0; i < all.length; ++i) {
            all[i].updateSource()
            all[i].clearSelection()
        }
    }

    // The paths of the current table's selected rows.
    function selectedPaths() {
        var table = currentTable
        var rows = table.selectedRows()
        var paths = []
        for (var i = 0; i < rows.length; ++i) {
            paths.push(table.getItemPath(rows[i]))
        }
        return paths
    }

    function confirm(panelTitle, panelText, question, act) {
        if (confirmation !== null) {
            confirmation.raise()
            return
        }
        var paths = selectedPaths()
        confirmation = confirmComponent.createObject(quarantineWindow, {
            "panelTitle": panelTitle, "panelText": panelText, "questionText": question })
        confirmation.Component.destruction.connect(function() { quarantineWindow.confirmation = null })
        confirmation.accepted.connect(function() {
            for (var i = 0; i < paths.length; ++i) {
                act(paths[i])
            }
            confirmation.closeWindow()
            quarantineWindow.refresh()
        })
        confirmation.show()
    }

    onClosing: quarantineWindow.destroy()
    Component.onCompleted: {
        x = application.x + Number(settings.value("ui.mainscreen.width")) / 2 - width / 2
        y = Math.max(0, application.y + Number(settings.value("ui.mainscreen.height")) / 2 - height / 2)
    }

    // Bursts of notifications: one refresh at once, at most one more when the period ends.
    Timer {
        id: throttle
        interval: 15000
        repeat: false
        onTriggered: {
            if (quarantineWindow.refreshPending) {
                quarantineWindow.refreshPending = false
                quarantineWindow.refresh()
            }
        }
    }
    Connections {
        target: notification
        function onQuarantineNotify() {
            if (throttle.running) {
                quarantineWindow.refreshPending = true
                return
            }
            quarantineWindow.refresh()
            throttle.start()
        }
    }
    TivorURLRedirector {
        id: quarantineLinks
    }

    Component {
        id: confirmComponent
        HXConfirmDialog {
            property string panelTitle: ""
            property string panelText: ""
            width: 420
            height: 230
            panelHeight: 110
            btnWidth: 160
            acceptText: qsTr("YES, CONTINUE") + application.emptyString
            cencelText: qsTr("NO") + application.emptyString
            selfDestroying: true
            questionLabel.font.pixelSize: 16
            panelContent: Column {
                anchors.fill: parent
                anchors.margins: 10
                spacing: 6
                Text {
                    width: parent.width
                    text: panelTitle
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    font.family: fontManager.fontLightFamily
                    font.pixelSize: 18
                    font.capitalization: Font.AllUppercase
                    color: settings.value("ui.text.info.common.color")
                }
                Text {
                    width: parent.width
                    text: panelText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    font.family: fontManager.fontLightFamily
                    font.pixelSize: 16
                    color: settings.value("ui.text.info.common.color")
                }
            }
        }
    }

    HXImage {
        x: 20
        y: 20
        width: Number(settings.value("ui.quarantine.screen.logo.width"))
        height: Number(settings.value("ui.quarantine.screen.logo.height"))
        source: settings.value("ui.window.tivor.logo")
        opacity: 0.4
    }
    TextField {
        id: search
        objectName: "quarantineSearch"
        y: 20
        anchors.horizontalCenter: parent.horizontalCenter
        width: 410
        height: 30
        placeholderText: qsTr("Search") + application.emptyString
        style: HXTextFieldStyle { }
    }

    TabView {
        id: tabs
        x: quarantineWindow.sideMargin
        y: 85
        width: quarantineWindow.width - 2 * quarantineWindow.sideMargin
        height: quarantineWindow.height - 85 - 100
        style: HXTabViewStyle {
            tabHeight: 40
            tabFont: Qt.font({ family: fontManager.fontRegularFamily, pixelSize: 16 })
        }
        onCurrentIndexChanged: {
            var all = quarantineWindow.tables()
            for (var i = 0; i < all.length; ++i) {
                if (all[i] !== quarantineWindow.currentTable) {
                    all[i].restoreDefault()
                }
            }
            if (quarantineWindow.currentTable !== null) {
                quarantineWindow.currentTable.updateSource()
            }
        }

        Tab {
            id: quarantinedTab
            title: qsTr("%1 files moved to quarantine").arg(quarantineWindow.filesNoExcluded) + application.emptyString
            HXQurantineTableView {
                objectName: "quarantinedTable"
                action: qsTr("Virus quarantined:  ") + application.emptyString
                searchTxt: search.text
                resultModel: QuarantineModel {
                    info: ["name", "path", "date_origin", "date"]
                    filter: QuarantineModel.QUARANTINE_FILTER_FLAG_NO_EXCLUDED
                }
                Component.onCompleted: updateSource()
                onLinkActivated: function(sourceIndex) {
                    quarantineLinks.redirectTo("Quorvent", { "IDVIRUS": resultModel.getMalwareId(sourceIndex) })
                }
            }
        }
        Tab {
            id: recoveredTab
            title: qsTr("%1 files recovered and excluded from analysis").arg(quarantineWindow.filesExcluded) + application.emptyString
            HXQurantineTableView {
                objectName: "recoveredTable"
                action: qsTr("File recovered:  ") + application.emptyString
                searchTxt: search.text
                resultModel: QuarantineModel {
                    info: ["name", "path", "date_origin", "date"]
                    filter: QuarantineModel.QUARANTINE_FILTER_FLAG_EXCLUDED
                }
                Component.onCompleted: updateSource()
                onLinkActivated: function(sourceIndex) {
                    quarantineLinks.redirectTo("Quorvent", { "IDVIRUS": resultModel.getMalwareId(sourceIndex) })
                }
            }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: quarantineWindow.sideMargin
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        spacing: 17
        HXTxtButton {
            objectName: "recoverButton"
            visible: tabs.currentIndex === 0
            width: quarantineWindow.btnWidth
            height: quarantineWindow.btnHeight
            text: qsTr("RECOVER FILES") + application.emptyString
            enabled: quarantineWindow.currentTable !== null && quarantineWindow.currentTable.hasSelection
            onClicked: quarantineWindow.confirm(
                (qsTr("%1 RECOMMENDS NOT TO RECOVER THIS FILE").arg(productTypeHandler.productName) + application.emptyString).toUpperCase(),
                qsTr("It could be harmful for your computer.") + application.emptyString,
                qsTr("Do you want to ignore the advice and continue?") + application.emptyString,
                function(path) { quarantine.restoreItem(path) })
        }
        HXTxtButton {
            objectName: "deleteButton"
            visible: tabs.currentIndex === 0
            width: quarantineWindow.btnWidth
            height: quarantineWindow.btnHeight
            text: qsTr("DELETE FILES") + application.emptyString
            enabled: quarantineWindow.currentTable !== null && quarantineWindow.currentTable.hasSelection
            onClicked: quarantineWindow.confirm(
                qsTr("THIS ACTION CANNOT BE UNDONE") + application.emptyString,
                qsTr("The files will be deleted and it won't be possible to retrieve them.") + application.emptyString,
                qsTr("Do you want to continue?") + application.emptyString,
                function(path) { quarantine.deleteItem(path) })
        }
        HXTxtButton {
            objectName: "returnButton"
            visible: tabs.currentIndex === 1
            width: quarantineWindow.btnWidth
            height: quarantineWindow.btnHeight
            text: qsTr("RETURN FILES TO QUARANTINE") + application.emptyString
            enabled: quarantineWindow.currentTable !== null && quarantineWindow.currentTable.hasSelection
            onClicked: {
                var paths = quarantineWindow.selectedPaths()
                for (var i = 0; i < paths.length; ++i) {
                    quarantine.unRestoreItem(paths[i])
                }
                quarantineWindow.refresh()
            }
        }
    }
}
