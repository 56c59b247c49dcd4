import QtQuick 2.15
import ".."

// One kind of scan inside the scan tile: its icon, name and what it does.
Rectangle {
    id: subTile
    property bool active: false
    property url icon
    property string mainText: ""
    property string infoText: ""
    readonly property bool hovered: area.containsMouse
    signal entered()
    signal exited()
    signal clicked()

    HXImage {
        id: subIcon
        y: 30
        anchors.horizontalCenter: parent.horizontalCenter
        width: 25
        height: 25
        source: subTile.icon
        color: settings.value("ui.buttons.background.color")
    }
    clip: true

    Text {
        id: main
        x: 10
        width: subTile.width - 14
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 8
        anchors.top: subIcon.bottom
        anchors.topMargin: 20
        text: subTile.mainText
        font.family: fontManager.fontBoldFamily
        font.bold: true
        font.pixelSize: 12
        lineHeight: 0.7
        color: settings.value("ui.tiles.text.color")
    }
    Text {
        x: 10
        width: subTile.width - 14
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 8
        anchors.top: main.bottom
        anchors.topMargin: 15
        text: subTile.infoText
        font.family: fontManager.fontLightFamily
        font.pixelSize: 12
        lineHeight: 0.8
        color: settings.value("ui.tiles.text.color")
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: subTile.active
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: subTile.entered()
        onExited: subTile.exited()
        onClicked: subTile.clicked()
    }
}
