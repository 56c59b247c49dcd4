import QtQuick 2.15

// Clickable text with an optional underline; brighter while the pointer is over it.
Text {
    id: link
    property bool underlined: false
    readonly property bool hovered: area.containsMouse
    signal clicked()

    color: settings.value("ui.text.info.common.color")
    font.family: fontManager.fontLightFamily
    opacity: hovered ? Number(settings.value("ui.linklabel.enabled.opacity"))
                     : Number(settings.value("ui.textbutton.enabled.opacity"))

    Rectangle {
        visible: link.underlined
        width: link.contentWidth
        height: 1
        color: link.color
        anchors.top: parent.top
        anchors.topMargin: link.contentHeight + 5
        x: link.horizontalAlignment === Text.AlignHCenter ? (link.width - link.contentWidth) / 2 : 0
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: link.clicked()
    }
}
