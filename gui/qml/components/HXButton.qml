import QtQuick 2.15

// The base of the buttons: the style's item becomes the content (it reaches the button as
// `control`); space clicks it.
FocusScope {
    id: button
    property Component style
    readonly property alias content: panelLoader.item
    property bool checked: false
    property bool checkable: false
    property bool hoverEnabled: true
    readonly property bool hovered: area.containsMouse
    readonly property bool buttonPressed: area.pressed
    property alias cursorShape: area.cursorShape

    signal clicked()
    signal pressed()
    signal released()

    implicitWidth: panelLoader.item ? panelLoader.item.implicitWidth : 0
    implicitHeight: panelLoader.item ? panelLoader.item.implicitHeight : 0

    function click() {
        if (checkable) {
            checked = !checked
        }
        clicked()
    }

    Loader {
        id: panelLoader
        anchors.fill: parent
        property Item control: button
        sourceComponent: button.style
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: button.hoverEnabled
        enabled: button.enabled
        onPressed: button.pressed()
        onReleased: button.released()
        onClicked: button.click()
    }

    Keys.onSpacePressed: {
        if (button.enabled) {
            button.click()
        }
    }
}
