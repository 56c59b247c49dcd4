import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// The look of tab views: centred tabs sharing the width, the current one highlighted.
TabViewStyle {
    id: tabStyle
    property int tabHeight: 50
    property font tabFont: Qt.font({ family: fontManager.fontRegularFamily, pixelSize: 20 })

    tabsAlignment: Qt.AlignHCenter
    frameOverlap: 0
    frame: Item { }
    tab: Item {
        implicitWidth: control.width / Math.max(1, control.count)
        implicitHeight: tabStyle.tabHeight
        Rectangle {
            anchors.fill: parent
            radius: 5
            color: styleData.selected ? settings.value("ui.tabview.tabbar.selected.color")
                                      : settings.value("ui.tabview.tabbar.general.color")
            opacity: styleData.selected ? Number(settings.value("ui.tabview.selected.opacity"))
                                        : Number(settings.value("ui.tabview.genearal.opacity"))
        }
        Text {
            anchors.centerIn: parent
            // A title longer than its tab is drawn smaller rather than over its neighbour.
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            elide: Text.ElideRight
            text: styleData.title
            font: tabStyle.tabFont
            color: styleData.selected ? settings.value("ui.tabview.text.selected.color")
                                      : settings.value("ui.tabview.text.general.color")
        }
    }
}
