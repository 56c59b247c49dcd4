import QtQuick 2.15

// The look of text buttons: a pill with a border and the text in the middle. `control` is the
// button (set by the button's style loader).
Item {
    id: buttonStyle
    property font font: Qt.font({ family: fontManager.fontRegularFamily, pixelSize: 14 })
    property string textColor: settings.value("ui.text.info.common.color")
    property string backgroundColor: settings.value("ui.button.dark.background.color")
    property real backgroundOpacity: Number(settings.value("ui.button.dark.background.opacity"))
    property real opacityHovered: Number(settings.value("ui.button.dark.background.hovered.opacity"))
    property string borderColor: settings.value("ui.textbutton.border.color")
    property int borderWidth: Number(settings.value("ui.buttons.border.width"))
    property real borderOpacity: Number(settings.value("ui.textbutton.border.opacity"))
    property real radius: height / 2
    property Component label: defaultLabel

    implicitWidth: labelLoader.item ? labelLoader.item.implicitWidth + 30 : 100
    implicitHeight: Math.max(25, labelLoader.item ? labelLoader.item.implicitHeight + 10 : 25)

    Rectangle {
        anchors.fill: parent
        radius: buttonStyle.radius
        color: buttonStyle.backgroundColor
        opacity: control && control.hovered ? buttonStyle.opacityHovered : buttonStyle.backgroundOpacity
    }
    Rectangle {
        anchors.fill: parent
        radius: buttonStyle.radius
        color: "transparent"
        border.width: buttonStyle.borderWidth
        border.color: buttonStyle.borderColor
        opacity: buttonStyle.borderOpacity
        visible: buttonStyle.borderWidth > 0
    }

    Component {
        id: defaultLabel
        Text {
            text: control ? control.shownText : ""
            font: buttonStyle.font
            color: buttonStyle.textColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    Loader {
        id: labelLoader
        anchors.centerIn: parent
        sourceComponent: buttonStyle.label
    }
    Rectangle {
        visible: control ? control.activeFocus : false
        height: 1
        width: labelLoader.width
        color: buttonStyle.textColor
        anchors.top: labelLoader.bottom
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
