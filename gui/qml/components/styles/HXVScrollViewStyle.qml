import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// The look of vertical scroll views: no margins, no arrows, a thin rounded handle.
ScrollViewStyle {
    id: scrollStyle
    property int handleWidth: 5
    property int handleOffset: 0
    property string color: settings.value("ui.buttons.background.color")
    property real opacity: 0.5

    padding { top: 0; left: 0; right: 0; bottom: 0 }
    transientScrollBars: false
    incrementControl: Item { }
    decrementControl: Item { }
    scrollBarBackground: Item { implicitWidth: scrollStyle.handleWidth + scrollStyle.handleOffset }
    handle: Item {
        implicitWidth: scrollStyle.handleWidth + scrollStyle.handleOffset
        Rectangle {
            x: scrollStyle.handleOffset
            width: scrollStyle.handleWidth
            height: parent.height
            radius: width / 2
            color: scrollStyle.color
            opacity: scrollStyle.opacity
        }
    }
}
