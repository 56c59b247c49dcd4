import QtQuick 2.15
import "../../components"

// What the scheduled scan looks for.
Column {
    // The scheduled-scan window whose task the tab edits.
    property var scheduledScan: null
    anchors.fill: parent
    anchors.margins: 12
    spacing: 10
    Repeater {
        model: [["scan_compresed_file", QT_TR_NOOP("Scan compressed files")], ["detect_virus", QT_TR_NOOP("Detect a virus")],
                ["detect_spyware", QT_TR_NOOP("Detect Spyware")], ["detect_hacking_tool", QT_TR_NOOP("Detect hacking tools")],
                ["detect_suspects", QT_TR_NOOP("Detect suspects")], ["detect_PUPs", QT_TR_NOOP("Detect unwanted programs (PUP)")]]
        HXSettingsRow {
            width: parent.width
            text: qsTr(modelData[1]) + application.emptyString
            font.pixelSize: 14
            btnChecked: scheduledScan.options[modelData[0]] !== false
            onChecked: function(value) {
                var changed = scheduledScan.options
                changed[modelData[0]] = value
                scheduledScan.options = changed
            }
        }
    }
}
