import QtQuick 2.15
import QtTest 1.15

Item {
    id: appWindow
    property var locale: Qt.locale("en_US")
    width: 754
    height: 523

    Loader {
        id: board
        anchors.fill: parent
    }

    TestCase {
        name: "TileBoard"
        when: windowShown

        function cleanup() {
            board.source = ""
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        function texts(item, found) {
            if (!item.visible) {
                return found
            }
            if (item.text !== undefined && typeof item.text === "string") {
                found.push(item.text)
            }
            for (var i = 0; i < item.children.length; ++i) {
                texts(item.children[i], found)
            }
            return found
        }

        function test_tiles_and_places() {
            config.setValue("protection.av.enable", true)
            config.setValue("protection.url.malware.enable", true)
            config.setValue("module.vpn.available", true)
            config.setValue("module.vpn.enable", true)
            board.source = "../screens/tileBoard.qml"
            compare(board.status, Loader.Ready)
            var shown = texts(board.item, [])
            var expected = ["SCAN", "SAFE BROWSING", "ACTIVATED", "VPN", "ANTIVIRUS", "PROTECTED", "Scanned files",
                            "12,345", "Detected threats", "7", "Malware and fraud"]
            for (var i = 0; i < expected.length; ++i) {
                verify(shown.indexOf(expected[i]) !== -1, expected[i] + " in " + JSON.stringify(shown))
            }
            var tiles = board.item.tileArray
            var names = tiles.map(function(tile) { return tile.name })
            compare(names, ["ScanTile", "SafeNavigationTile", "VPNTile", "StatisticsTile"])
            // The 59 x 3 grid: the statistics tile from column 23 over all three rows.
            var statistics = tiles[3]
            fuzzyCompare(statistics.x, 22 * (board.item.tileWidth + 5), 0.01)
            compare(statistics.height, Math.round(board.item.tileHeight * 3 + 10))
            compare(statistics.width, Math.round(board.item.tileWidth * 37 + 36 * 5))
        }

        function zoomed() {
            for (var i = 0; i < board.item.children.length; ++i) {
                var child = board.item.children[i]
                if (child.sourceComponent !== undefined && child.source !== undefined) {
                    return child
                }
            }
            return null
        }

        // A tile zooms out into its screen and back; leaving the start screen drops it at once.
        function test_zoom_out_and_back() {
            board.source = "../screens/tileBoard.qml"
            var statistics = board.item.tileArray[board.item.tileArray.length - 1]
            mouseClick(statistics, 20, 20)
            var zoom = zoomed()
            verify(zoom !== null)
            compare(zoom.source.toString(), "qrc:/qml/screens/statistics.qml")
            tryCompare(zoom, "opacity", 1, 1000)
            compare(zoom.x, 0)
            board.item.popupBack()
            tryCompare(zoom, "source", "", 1000)
            compare(board.item.zoomedFrom, null)
        }

        // Held and dragged, a tile goes back to its cells when released; the others dim meanwhile.
        function test_dragged_tile_returns() {
            board.source = "../screens/tileBoard.qml"
            var scan = board.item.tileArray[0]
            var other = board.item.tileArray[1]
            var x = scan.x
            var y = scan.y
            mousePress(scan, 30, 30)
            wait(1000)
            compare(scan.state, "onDragActive")
            compare(other.state, "onDragPasive")
            mouseMove(scan, 200, 150)
            mouseMove(scan, 300, 250)
            mouseRelease(scan, 300, 250)
            compare(scan.x, x)
            compare(scan.y, y)
            compare(scan.state, "normalState")
            compare(other.state, "normalState")
        }
    }
}
