import QtQuick 2.15

// The base of every tile: its place in the board's grid, a background, and a hover area that
// dims the tile, drags it (it always returns to its place) and reports clicks.
Item {
    id: tile
    property string name: ""
    property int row: 1
    property int column: 1
    property int rowSpan: 1
    property int columnSpan: 1
    property alias background: background
    property alias mouseArea: mouseArea
    property real hoveredOpacity: 0.5
    property real notHoveredOpacity: 1
    property int infoMessageWidth: 200
    property Item board: null
    property point dragOrigin: Qt.point(0, 0)

    // Re-reads what the tile shows; tiles with state of their own replace it.
    function update() {
    }

    state: "normalState"
    states: [
        State {
            name: "onDragActive"
            PropertyChanges { target: tile; z: 2; opacity: 0.8; scale: 1.02 }
        },
        State {
            name: "onDragPasive"
            PropertyChanges { target: tile; z: 1; opacity: 0.5; scale: 0.90 }
        },
        State {
            name: "normalState"
            PropertyChanges { target: tile; z: 1; scale: 1 }
        }
    ]

    Rectangle {
        id: background
        anchors.fill: parent
        color: "transparent"
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        drag.target: null
        onEntered: tile.opacity = tile.hoveredOpacity
        onExited: tile.opacity = tile.notHoveredOpacity
        onPressAndHold: {
            tile.dragOrigin = Qt.point(tile.x, tile.y)
            drag.target = tile
            if (tile.board !== null) {
                tile.board.dragActive(tile)
            }
        }
        onReleased: {
            if (drag.target === null) {
                return
            }
            drag.target = null
            tile.x = tile.dragOrigin.x
            tile.y = tile.dragOrigin.y
            if (tile.board !== null) {
                tile.board.dragRelease()
            }
        }
    }
}
