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

    // Its cells of the board's grid, following the board's size.
    function placeX() {
        return board !== null ? (column - 1) * (board.tileWidth + board.spacing) : 0
    }
    function placeY() {
        return board !== null ? (row - 1) * (board.tileHeight + board.spacing) : 0
    }
    function bindPlace() {
        x = Qt.binding(placeX)
        y = Qt.binding(placeY)
    }

    x: placeX()
    y: placeY()
    width: board !== null ? Math.round(board.tileWidth * columnSpan + (columnSpan - 1) * board.spacing) : 0
    height: board !== null ? Math.round(board.tileHeight * rowSpan + (rowSpan - 1) * board.spacing) : 0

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
            tile.bindPlace()
            if (tile.board !== null) {
                tile.board.dragRelease()
            }
        }
    }
}
