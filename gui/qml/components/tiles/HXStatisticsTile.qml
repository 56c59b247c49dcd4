import QtQuick 2.15
import "../../../js/GlobalData.js" as GData

// What both statistics tiles share: the critical background and the critical-issue list, the
// counters row otherwise, the click into the statistics, and when the status is recomputed.
HXTile {
    id: statisticsTile
    readonly property bool critical: protectionIssuesList.criticalIssues.length > 0
    property alias countersRow: countersRow
    default property alias content: contentHolder.data

    // Each tile computes its status here.
    function updateStatus() {
    }
    function update() {
        statisticsTile.updateStatus()
    }

    background.color: critical ? settings.value("ui.statistics.tile.criticalissue.background.color")
                               : settings.value("ui.statistics.tile.background.color")
    background.border.width: 1
    background.border.color: settings.value("ui.tiles.border.color")

    Component.onCompleted: statisticsTile.updateStatus()
    Connections {
        target: application
        function onServiceConnected() { statisticsTile.updateStatus() }
        function onServiceDisconnected() { statisticsTile.updateStatus() }
    }
    Connections {
        target: notification
        function onAvProtectionNotify() { statisticsTile.updateStatus() }
        function onKernelModuleStatusNotify() { statisticsTile.updateStatus() }
        function onQivapiModuleStatusNotify() { statisticsTile.updateStatus() }
    }

    mouseArea.onClicked: {
        if (GData.isOn(settings.value("ui.statistics.tile.statistics.screen"))) {
            board.popupTile(statisticsTile, "qrc:/qml/screens/statistics.qml")
        } else {
            appWindow.showReport()
        }
    }

    Item {
        id: contentHolder
        anchors.fill: parent
    }

    Row {
        id: countersRow
        visible: !statisticsTile.critical
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 35
        x: Number(settings.value("ui.statistics.tile.row.left.margin"))
        spacing: Number(settings.value("ui.statistics.tile.row.spacing"))
    }

    HXCriticalIssuesList {
        visible: statisticsTile.critical
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 15
        anchors.rightMargin: 40
        anchors.bottomMargin: 10
        height: Math.min(contentHeight, parent.height - 150)
    }
}
