import QtQuick 2.15

// A row of exclusive text buttons in a rounded frame, one per time span.
Rectangle {
    id: timeBox
    property var values: []
    property var timespans: []
    property string checked: values.length > 0 ? values[0] : ""
    signal timespanChanged(int timespan)

    function getCurrentTimespan() {
        var at = values.indexOf(checked)
        return at === -1 ? timespans[0] : timespans[at]
    }

    width: 363
    height: 32
    radius: 5
    color: "transparent"
    border.width: 1
    border.color: "#ffffff"

    Row {
        anchors.fill: parent
        anchors.margins: 1
        Repeater {
            model: timeBox.values.length
            Row {
                Rectangle {
                    visible: index > 0
                    width: 1
                    height: timeBox.height - 2
                    color: "#ffffff"
                }
                Item {
                    readonly property string value: timeBox.values[index]
                    objectName: "timeBox_" + value
                    width: (timeBox.width - timeBox.values.length - 1) / timeBox.values.length
                    height: timeBox.height - 2
                    Rectangle {
                        anchors.fill: parent
                        color: "#ffffff"
                        opacity: 0.15
                        visible: timeBox.checked === parent.value
                    }
                    Text {
                        anchors.centerIn: parent
                        text: parent.value
                        font.family: fontManager.fontRegularFamily
                        font.pixelSize: 13
                        color: settings.value("ui.time.box.text.color")
                        opacity: timeBox.checked === parent.parent.value ? Number(settings.value("ui.textbutton.enabled.opacity"))
                               : (area.containsMouse ? Number(settings.value("ui.imgbutton.hovered.opacity"))
                                                     : Number(settings.value("ui.imgbutton.common.opacity")))
                    }
                    MouseArea {
                        id: area
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            if (timeBox.checked !== parent.value) {
                                timeBox.checked = parent.value
                                timeBox.timespanChanged(timeBox.getCurrentTimespan())
                            }
                        }
                    }
                }
            }
        }
    }
}
