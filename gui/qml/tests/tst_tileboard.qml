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
    }
}
