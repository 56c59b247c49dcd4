import QtQuick 2.15
import ".."

// Whether safe browsing is on, and how much malware and fraud it has stopped.
HXTile {
    id: safeTile
    property bool activated: false

    background.color: settings.value("ui.tiles.activated.color")

    function update() {
        activated = config.getBool("protection.url.malware.enable")
    }

    Component.onCompleted: update()
    Connections {
        target: application
        function onServiceConnected() { safeTile.update() }
    }

    HXImage {
        id: icon
        x: 35
        y: 35
        width: Number(settings.value("ui.tiles.icon.width"))
        height: Number(settings.value("ui.tiles.icon.height"))
        source: settings.value("ui.tiles.icon.acivation")
        color: settings.value("ui.buttons.background.color")
    }
    Column {
        id: titles
        anchors.left: icon.right
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.top: icon.top
        Text {
            width: titles.width
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 12
            text: qsTr("SAFE BROWSING") + application.emptyString
            font.family: fontManager.fontLightFamily
            font.pixelSize: 20
            color: settings.value("ui.tiles.text.color")
        }
        Text {
            width: titles.width
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 12
            text: (safeTile.activated ? qsTr("ACTIVATED") : qsTr("NOT ACTIVATED")) + application.emptyString
            font.family: fontManager.fontRegularFamily
            font.pixelSize: 26
            color: settings.value("ui.tiles.text.color")
        }
    }
    HXStatisticColumn {
        x: 35
        anchors.top: icon.bottom
        anchors.topMargin: 5
        columnWidth: safeTile.width - 40
        spacing: -5
        value: serviceReport.maliciousCount + serviceReport.phishFraudCount
        label: qsTr("Malware and fraud") + application.emptyString
        counterFont.pixelSize: 36
        labelFont.pixelSize: 14
        labelFont.family: fontManager.fontRegularFamily
        counterColor: settings.value("ui.tiles.text.color")
        labelColor: settings.value("ui.tiles.text.color")
        labelLineHeight: 0.8
    }

    mouseArea.onClicked: board.popupTile(safeTile, "qrc:/qml/screens/safeNavigation.qml")
}
