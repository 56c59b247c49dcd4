import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../../../js/GlobalData.js" as GData
import ".."
import "../private"

// Starts scans: "SCAN" until the pointer comes in, then the three kinds of scan side by side;
// 1500 ms after the pointer leaves, "SCAN" again.
HXTile {
    id: scanTile
    property bool expanded: false
    property bool subTilesActive: false
    signal customScanRequested()

    hoveredOpacity: 1
    background.color: settings.value("ui.tiles.scan.color")

    function slideLeft() {
        collapseTimer.stop()
        if (expanded) {
            return
        }
        expanded = true
        subTilesActive = true
    }
    function slideRight() {
        expanded = false
    }

    Timer {
        id: collapseTimer
        interval: 1500
        repeat: false
        onTriggered: scanTile.slideRight()
    }

    mouseArea.onEntered: slideLeft()
    mouseArea.onExited: {
        if (!subTilesActive || !subTiles.containsPointer()) {
            collapseTimer.restart()
        }
    }

    // The full view.
    Item {
        id: fullView
        anchors.fill: parent
        transform: Scale {
            id: fullScale
            origin.x: 0
            xScale: scanTile.expanded ? 0 : 1
            Behavior on xScale { NumberAnimation { duration: 150 } }
        }
        visible: fullScale.xScale > 0

        HXImage {
            id: scanIcon
            x: 35
            anchors.verticalCenter: parent.verticalCenter
            width: Number(settings.value("ui.tiles.icon.width"))
            height: Number(settings.value("ui.tiles.icon.height"))
            source: settings.value("ui.tiles.icon.scan")
            color: settings.value("ui.buttons.background.color")
        }
        Column {
            anchors.left: scanIcon.right
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: qsTr("SCAN") + application.emptyString
                font.family: fontManager.fontRegularFamily
                font.pixelSize: 26
                color: settings.value("ui.tiles.text.color")
            }
            Text {
                width: scanTile.infoMessageWidth
                text: qsTr("MY %1 NOW").arg(GData.platformName(Qt.platform.os)) + application.emptyString
                wrapMode: Text.WordWrap
                font.family: fontManager.fontLightFamily
                font.pixelSize: 20
                color: settings.value("ui.tiles.text.color")
            }
        }
    }

    // The second view: the three scans.
    Row {
        id: subTiles
        anchors.fill: parent
        visible: subScale.xScale > 0
        transform: Scale {
            id: subScale
            origin.x: subTiles.width
            xScale: scanTile.expanded ? 1 : 0
            Behavior on xScale { NumberAnimation { duration: 150 } }
            onXScaleChanged: {
                if (xScale === 0) {
                    scanTile.subTilesActive = false
                }
            }
        }

        function containsPointer() {
            return critical.hovered || depth.hovered || custom.hovered
        }

        HXScanSubTile {
            id: critical
            objectName: "criticalScan"
            width: subTiles.width / 3
            height: subTiles.height
            active: scanTile.subTilesActive
            color: settings.value("ui.tiles.scan.color")
            icon: settings.value("ui.tiles.icon.critical")
            mainText: qsTr("CRITICAL\nAREAS") + application.emptyString
            infoText: qsTr("Fast and\naccurate.\nIt only takes\na few minutes") + application.emptyString
            onEntered: collapseTimer.stop()
            onExited: collapseTimer.restart()
            onClicked: appWindow.startScan("critical")
        }
        HXScanSubTile {
            id: depth
            objectName: "depthScan"
            width: subTiles.width / 3
            height: subTiles.height
            active: scanTile.subTilesActive
            color: settings.value("ui.tiles.activated.color")
            icon: settings.value("ui.tiles.icon.depth")
            mainText: qsTr("IN\nDEPTH") + application.emptyString
            infoText: qsTr("Search\neverywhere.\nIt could last\nseveral hours.") + application.emptyString
            onEntered: collapseTimer.stop()
            onExited: collapseTimer.restart()
            onClicked: appWindow.startScan("depth")
        }
        HXScanSubTile {
            id: custom
            objectName: "customScan"
            width: subTiles.width / 3
            height: subTiles.height
            active: scanTile.subTilesActive
            color: settings.value("ui.tiles.custom.color")
            icon: settings.value("ui.tiles.icon.custom")
            mainText: qsTr("MADE\nFOR YOU") + application.emptyString
            infoText: qsTr("Select\nyourself what\nplaces you would\nlike to scan") + application.emptyString
            onEntered: collapseTimer.stop()
            onExited: collapseTimer.restart()
            onClicked: scanTile.customScanRequested()
        }
    }
}
