import QtQuick 2.15

// A vertical scroll bar for a flickable, shown only when its content is taller than its view.
Item {
    id: scrollBar
    property Flickable flickable: null
    property int handleWidth: 5
    property string handleColor: settings.value("ui.buttons.background.color")
    property real handleOpacity: 0.5
    property string backgroundColor: "transparent"
    readonly property real visibleFraction: flickable !== null && flickable.contentHeight > 0
                                            ? Math.min(1, flickable.height / flickable.contentHeight) : 1

    width: handleWidth
    visible: flickable !== null && flickable.contentHeight > flickable.height

    function moveTo(y) {
        if (flickable === null) {
            return
        }
        var fraction = Math.max(0, Math.min(1, y / height))
        var top = fraction * flickable.contentHeight
        flickable.contentY = Math.max(0, Math.min(flickable.contentHeight - flickable.height, top))
    }

    Rectangle {
        anchors.fill: parent
        color: scrollBar.backgroundColor
        MouseArea {
            anchors.fill: parent
            onPressed: scrollBar.moveTo(mouse.y)
        }
    }
    Rectangle {
        id: handle
        width: scrollBar.handleWidth
        radius: width / 2
        height: Math.max(20, scrollBar.visibleFraction * scrollBar.height)
        y: scrollBar.flickable !== null && scrollBar.flickable.contentHeight > 0
           ? Math.min(scrollBar.height - height,
                      scrollBar.flickable.contentY / scrollBar.flickable.contentHeight * scrollBar.height)
           : 0
        color: scrollBar.handleColor
        opacity: scrollBar.handleOpacity
        MouseArea {
            anchors.fill: parent
            property real grabbed: 0
            onPressed: grabbed = mouse.y
            onPositionChanged: {
                if (pressed) {
                    scrollBar.moveTo(handle.y + mouse.y - grabbed)
                }
            }
        }
    }
}
