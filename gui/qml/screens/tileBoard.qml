import QtQuick 2.15
import "../components"
import "../components/tiles"
import "../../js/GlobalData.js" as GData

// The start screen: a grid of 59 columns and 3 rows of tiles. A tile zooms out into its own
// screen and back; tiles can be dragged but always return to their places.
Item {
    id: tileBoard
    objectName: "tileBoard"
    readonly property int columns: 59
    readonly property int rows: 3
    readonly property int spacing: 5
    readonly property real tileWidth: (width - spacing * (columns - 1)) / columns
    readonly property real tileHeight: (height - spacing * (rows - 1)) / rows
    property var tileArray: []
    property int animationDuration: 150
    property Item zoomedFrom: null
    property real originX: 0
    property real originY: 0
    property real originXScale: 1
    property real originYScale: 1

    function createTile(component, name, row, column, rowSpan, columnSpan) {
        var tile = component.createObject(grid, {
            "name": name,
            "row": row,
            "column": column,
            "rowSpan": rowSpan,
            "columnSpan": columnSpan,
            "board": tileBoard
        })
        if (tile === null) {
            console.warn("Cannot create tile " + name)
            return null
        }
        var tiles = tileArray.slice()
        tiles.push(tile)
        tileArray = tiles
        return tile
    }

    function createTiles() {
        createTile(scanTile, "ScanTile", 1, 1, 1, 22)
        var updateLayout = GData.isOn(settings.value("ui.tileBoard.contains.updateTile"))
        if (updateLayout) {
            createTile(updateTile, "UpdateTile", 2, 1, 2, 22)
        } else {
            createTile(safeNavigationTile, "SafeNavigationTile", 2, 1, 1, 22)
            if (vpn.isSupported && config.getBool("module.vpn.available")) {
                createTile(vpnTile, "VPNTile", 3, 12, 1, 11)
            }
        }
        if (GData.isOn(settings.value("ui.statistics.tile.extended.status.enabled"))) {
            createTile(retailTile, "StatisticsTile", 1, 23, 3, 37)
        } else {
            createTile(corporateTile, "StatisticsTile", 1, 23, 3, 37)
        }
    }

    function popupTile(tile, path) {
        zoom.source = path
        originX = tile.x
        originY = tile.y
        originXScale = tile.width / tileBoard.width
        originYScale = tile.height / tileBoard.height
        zoom.x = originX
        zoom.y = originY
        zoomScale.xScale = originXScale
        zoomScale.yScale = originYScale
        zoom.opacity = 0
        blocker.enabled = true
        zoomedFrom = tile
        zoomBack.stop()
        zoomOut.start()
    }

    function popupBack() {
        blocker.enabled = false
        if (zoomedFrom !== null) {
            zoomedFrom.update()
        }
        if (zoom.source.toString() === "") {
            return
        }
        zoomOut.stop()
        zoomBack.start()
    }

    function unloadZoom() {
        zoomOut.stop()
        zoomBack.stop()
        zoom.source = ""
        blocker.enabled = false
        zoomedFrom = null
    }

    function dragActive(tile) {
        for (var i = 0; i < tileArray.length; ++i) {
            tileArray[i].state = tileArray[i] === tile ? "onDragActive" : "onDragPasive"
        }
    }

    function dragRelease() {
        for (var i = 0; i < tileArray.length; ++i) {
            tileArray[i].state = "normalState"
            tileArray[i].opacity = tileArray[i].notHoveredOpacity
        }
    }

    Component.onCompleted: createTiles()

    Connections {
        target: typeof mainScreen !== "undefined" ? mainScreen : null
        function onScreenChanged() { tileBoard.unloadZoom() }
    }

    Component {
        id: scanTile
        HXScanTile {
            onCustomScanRequested: appWindow.openFileDialog(qsTr("Analyze Other Items") + application.emptyString,
                                                            qsTr("Select files and folders to be scanned") + application.emptyString,
                                                            qsTr("START") + application.emptyString,
                                                            function(paths) { appWindow.startCustomScan(paths) })
        }
    }
    Component { id: updateTile; HXUpdateTile { } }
    Component { id: safeNavigationTile; HXSafeNavigationTile { } }
    Component { id: vpnTile; HXVpnTile { } }
    Component { id: retailTile; HXStatisticsTileRetail { } }
    Component { id: corporateTile; HXStatisticsTileCorporate { } }

    Item {
        id: grid
        anchors.fill: parent
    }

    MouseArea {
        id: blocker
        anchors.fill: parent
        enabled: false
        hoverEnabled: enabled
        z: 5
    }

    Loader {
        id: zoom
        z: 6
        width: tileBoard.width
        height: tileBoard.height
        transform: Scale {
            id: zoomScale
        }
    }

    ParallelAnimation {
        id: zoomOut
        NumberAnimation { target: zoom; property: "x"; to: 0; duration: tileBoard.animationDuration; easing.type: Easing.OutInSine }
        NumberAnimation { target: zoom; property: "y"; to: 0; duration: tileBoard.animationDuration; easing.type: Easing.OutInSine }
        NumberAnimation { target: zoom; property: "opacity"; from: 0; to: 1; duration: tileBoard.animationDuration; easing.type: Easing.OutInSine }
        NumberAnimation { target: zoomScale; property: "xScale"; to: 1; duration: tileBoard.animationDuration; easing.type: Easing.OutInSine }
        NumberAnimation { target: zoomScale; property: "yScale"; to: 1; duration: tileBoard.animationDuration; easing.type: Easing.OutInSine }
    }
    ParallelAnimation {
        id: zoomBack
        NumberAnimation { target: zoom; property: "x"; to: tileBoard.originX; duration: tileBoard.animationDuration; easing.type: Easing.OutInSine }
        NumberAnimation { target: zoom; property: "y"; to: tileBoard.originY; duration: tileBoard.animationDuration; easing.type: Easing.OutInSine }
        NumberAnimation { target: zoom; property: "opacity"; to: 0; duration: tileBoard.animationDuration; easing.type: Easing.OutInSine }
        NumberAnimation { target: zoomScale; property: "xScale"; to: tileBoard.originXScale; duration: tileBoard.animationDuration; easing.type: Easing.OutInSine }
        NumberAnimation { target: zoomScale; property: "yScale"; to: tileBoard.originYScale; duration: tileBoard.animationDuration; easing.type: Easing.OutInSine }
        onFinished: {
            zoom.source = ""
            tileBoard.zoomedFrom = null
        }
    }
}
