import QtQuick 2.15

// An image, or its shape filled with one colour when `color` is set (drawn by the
// application's "tinted" image provider, which every scene-graph backend shows).
Item {
    id: root
    property url source
    property string color: ""
    property alias sourceSize: image.sourceSize
    property alias fillMode: image.fillMode
    property alias status: image.status

    Image {
        id: image
        anchors.fill: parent
        smooth: true
        mipmap: true
        fillMode: Image.PreserveAspectFit
        // Drawn at twice the shown size, so vector images stay sharp when scaled.
        sourceSize.width: Math.round(root.width * 2)
        sourceSize.height: Math.round(root.height * 2)
        source: root.source.toString() === "" ? ""
              : (root.color === "" ? root.source
                                   : "image://tinted/" + encodeURIComponent(root.color) + "/"
                                     + encodeURIComponent(root.source.toString()))
    }
}
