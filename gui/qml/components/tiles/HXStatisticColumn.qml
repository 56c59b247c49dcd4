import QtQuick 2.15
import "../../../js/GlobalData.js" as GData

// A counter over its wrapped label; the counter is shortened with " K" or " M" and carries the
// group separators of the root's locale.
Column {
    id: statisticColumn
    property real value: 0
    property string label: ""
    property int columnWidth: 120
    readonly property alias counterText: counter.text
    property alias counterFont: counter.font
    property alias labelFont: labelText.font
    property alias counterColor: counter.color
    property alias labelColor: labelText.color
    property alias labelLineHeight: labelText.lineHeight

    width: columnWidth
    spacing: 5

    Text {
        id: counter
        width: statisticColumn.columnWidth
        text: GData.formatCounter(statisticColumn.value, appWindow.locale)
        font.family: fontManager.fontRegularFamily
        font.pixelSize: 40
        color: settings.value("ui.text.info.common.color")
    }
    Text {
        id: labelText
        width: statisticColumn.columnWidth
        text: statisticColumn.label
        wrapMode: Text.WordWrap
        font.family: fontManager.fontLightFamily
        font.pixelSize: 24
        lineHeight: 0.8
        color: settings.value("ui.statistics.tile.text.color")
    }
}
