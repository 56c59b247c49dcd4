import QtQuick 2.15
import QtGraphicalEffects 1.15

// An image, or its shape filled with one colour when `color` is set.
Item {
    id: root
    property alias source: image.source
    property string color: ""
    property alias sourceSize: image.sourceSize
    property alias fillMode: image.fillMode
    property alias status: image.status

    implicitWidth: image.implicitWidth
    implicitHeight: image.implicitHeight

    Image {
        id: image
        anchors.fill: parent
        smooth: true
        mipmap: true
        fillMode: Image.PreserveAspectFit
        visible: root.color === ""
    }
    ColorOverlay {
        anchors.fill: image
        source: image
        color: root.color === "" ? "transparent" : root.color
        visible: root.color !== ""
    }
}
