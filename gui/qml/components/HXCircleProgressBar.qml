import QtQuick 2.15

// A thin circle whose covered part, from 12 o'clock clockwise, is drawn thicker: `value` of 100.
Canvas {
    id: circle
    property real value: 0
    property real radius: 20
    property string lineColor: "#ffffff"
    // The angle of the covered part, in radians; read by the tests.
    readonly property real coveredAngle: 2 * Math.PI * Math.max(0, Math.min(100, value)) / 100

    width: 80
    height: 80

    onValueChanged: requestPaint()
    onLineColorChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        var centreX = width / 2
        var centreY = height / 2
        var start = -Math.PI / 2
        var end = start + coveredAngle
        ctx.strokeStyle = lineColor
        if (coveredAngle < 2 * Math.PI) {
            ctx.lineWidth = 1
            ctx.beginPath()
            ctx.arc(centreX, centreY, radius, end, start + 2 * Math.PI, false)
            ctx.stroke()
        }
        if (coveredAngle > 0) {
            ctx.lineWidth = 2
            ctx.beginPath()
            ctx.arc(centreX, centreY, radius, start, end, false)
            ctx.stroke()
        }
    }
}
