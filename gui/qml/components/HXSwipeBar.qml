import QtQuick 2.15

// The row of exclusive buttons under the screens, one per screen: dots, or the gear for the
// settings. The wheel steps to the neighbouring screen.
Item {
    id: swipeBar
    property int checkedButton: 0
    property var buttonTypes: []
    signal buttonClicked(int buttonID)

    height: 34

    function addButton(isDot) {
        var types = buttonTypes.slice()
        types.push(isDot)
        buttonTypes = types
    }

    function setActiveButton(n) {
        checkedButton = n
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Repeater {
            model: swipeBar.buttonTypes.length
            delegate: Item {
                id: cell
                readonly property bool isDot: swipeBar.buttonTypes[index]
                readonly property bool checked: swipeBar.checkedButton === index
                objectName: "swipeButton" + index
                width: isDot ? Number(settings.value("ui.navigation.button.size")) : 20
                height: isDot ? width : 20
                anchors.verticalCenter: parent.verticalCenter
                opacity: checked ? Number(settings.value("ui.navigation.button.active.opacity"))
                                 : (area.containsMouse ? Number(settings.value("ui.navigation.button.hovered.opacity"))
                                                       : Number(settings.value("ui.imgbutton.common.opacity")))
                Rectangle {
                    visible: cell.isDot
                    anchors.fill: parent
                    radius: width / 2
                    color: settings.value("ui.mainscreen.swipebar.button.color")
                }
                HXImage {
                    visible: !cell.isDot
                    anchors.fill: parent
                    source: cell.isDot ? "" : settings.value("ui.navigation.button.settings")
                    color: settings.value("ui.mainscreen.swipebar.button.color")
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: swipeBar.buttonClicked(index)
                }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: {
            var next = swipeBar.checkedButton + (wheel.angleDelta.y > 0 ? 1 : -1)
            if (next >= 0 && next < swipeBar.buttonTypes.length) {
                swipeBar.buttonClicked(next)
            }
        }
    }
}
