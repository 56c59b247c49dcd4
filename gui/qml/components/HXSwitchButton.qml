import QtQuick 2.15

// An ON/OFF switch. `reset(value)` shows, half a second later, the state the back-end reports
// after a write, so a refused change springs back.
Item {
    id: switchButton
    property bool on: state === "on"
    readonly property real knobMargin: width * 0.04
    readonly property real knobSize: height - 2 * knobMargin
    readonly property real leftEnd: knobMargin
    readonly property real rightEnd: width - knobMargin - knobSize
    property bool pendingValue: false

    signal checked()
    signal unchecked()
    signal reseted(bool value)

    width: 70
    height: 24
    state: "off"
    states: [
        State { name: "on" },
        State { name: "off" }
    ]
    opacity: enabled ? Number(settings.value("ui.switchbutton.enabled.opacity"))
                     : Number(settings.value("ui.general.controls.disabled.opacity"))

    function toggle() {
        if (state === "on") {
            state = "off"
            unchecked()
        } else {
            state = "on"
            checked()
        }
    }

    function reset(value) {
        pendingValue = value
        resetTimer.restart()
    }

    Timer {
        id: resetTimer
        interval: 500
        repeat: false
        onTriggered: {
            var wanted = switchButton.pendingValue ? "on" : "off"
            if (wanted !== switchButton.state) {
                switchButton.reseted(switchButton.pendingValue)
            }
            switchButton.state = wanted
        }
    }

    Image {
        id: background
        anchors.fill: parent
        source: settings.value("ui.switchbutton.background.source")
        smooth: true
        MouseArea {
            anchors.fill: parent
            onClicked: switchButton.toggle()
            onDoubleClicked: switchButton.toggle()
        }
    }

    Text {
        text: knob.x + knob.width / 2 < switchButton.width / 2 ? qsTr("OFF") + application.emptyString
                                                                 : qsTr("ON") + application.emptyString
        font.family: fontManager.fontLightFamily
        font.bold: true
        font.pixelSize: 12
        color: settings.value("ui.text.info.common.color")
        anchors.verticalCenter: parent.verticalCenter
        x: knob.x + knob.width / 2 < switchButton.width / 2 ? switchButton.width - width - knob.width / 2
                                                             : knob.width / 2
    }

    Image {
        id: knob
        width: switchButton.knobSize
        height: switchButton.knobSize
        y: switchButton.knobMargin
        x: switchButton.state === "on" ? switchButton.rightEnd : switchButton.leftEnd
        source: settings.value("ui.switchbutton.knob.source")
        smooth: true
        Behavior on x {
            enabled: !knobArea.drag.active
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
        MouseArea {
            id: knobArea
            anchors.fill: parent
            drag.target: knob
            drag.axis: Drag.XAxis
            drag.minimumX: switchButton.leftEnd
            drag.maximumX: switchButton.rightEnd
            property bool dragged: false
            onPressed: dragged = false
            onPositionChanged: dragged = drag.active
            onReleased: {
                if (!dragged) {
                    return
                }
                var right = knob.x + knob.width / 2 > switchButton.width / 2
                // Back to a binding on the state.
                knob.x = Qt.binding(function() {
                    return switchButton.state === "on" ? switchButton.rightEnd : switchButton.leftEnd
                })
                if (right) {
                    switchButton.state = "on"
                    switchButton.checked()
                } else {
                    switchButton.state = "off"
                    switchButton.unchecked()
                }
            }
            onClicked: {
                if (!dragged) {
                    switchButton.toggle()
                }
            }
            onDoubleClicked: switchButton.toggle()
        }
    }
}
