import QtQuick 2.15
import QtQuick.Controls 1.4
import "styles"

// The toolkit's combo box: the wheel and the arrow keys step through the entries, a typed
// character picks the first entry starting with it, and the pointer grab an open drop-down
// leaves behind is released.
ComboBox {
    id: comboBox
    property bool isEnabled: true
    signal panelClicked()

    style: HXComboBoxStyle { }

    function findIndex(model, text) {
        if (model === undefined || model === null) {
            return -1
        }
        var count = model.count !== undefined ? model.count : model.length
        for (var i = 0; i < count; ++i) {
            var element = model.get !== undefined ? model.get(i) : model[i]
            if (element !== undefined && element !== null && element.text === text) {
                return i
            }
        }
        return -1
    }

    function step(delta) {
        var next = currentIndex + delta
        if (next >= 0 && next < count) {
            currentIndex = next
            activated(next)
        }
    }

    Keys.onUpPressed: step(-1)
    Keys.onDownPressed: step(1)
    Keys.onPressed: {
        if (event.text.length !== 1) {
            return
        }
        var wanted = event.text.toLowerCase()
        for (var i = 0; i < count; ++i) {
            if (textAt(i).toLowerCase().indexOf(wanted) === 0) {
                currentIndex = i
                activated(i)
                event.accepted = true
                return
            }
        }
    }

    MouseArea {
        id: wheelArea
        anchors.fill: parent
        enabled: comboBox.isEnabled
        onWheel: comboBox.step(wheel.angleDelta.y > 0 ? -1 : 1)
        onPressed: {
            mouse.accepted = false
            ungrabTimer.restart()
        }
        onClicked: comboBox.panelClicked()
    }
    // Blocks the pointer while the box is not to be used.
    MouseArea {
        anchors.fill: parent
        visible: !comboBox.isEnabled
    }
    Timer {
        id: ungrabTimer
        interval: 1
        onTriggered: application.ungrabMouseArea(wheelArea)
    }
}
