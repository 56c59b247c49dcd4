import QtQuick 2.15

// An image button, its image tinted with `contentColor`.
HXButton {
    id: imgButton
    property url source
    property string contentColor: settings.value("ui.mainscreen.swipebar.button.color")
    property real opacityHovered: 1
    property real opacityNormal: 1

    style: Component {
        HXImage {
            source: imgButton.source
            color: imgButton.contentColor
            opacity: imgButton.hovered ? imgButton.opacityHovered : imgButton.opacityNormal
        }
    }
}
