import QtQuick 2.15

// A ring cut into segments, clockwise from 12 o'clock, each as wide as its share of the total.
// A single non-zero segment is drawn as a complete ring.
Canvas {
    id: chart
    // [{ "value": n, "color": "#rrggbb" }, ...]
    property var segments: []
    property real segmentOpacity: 1
    property bool outlined: true
    property string outlineColor: "#fff"
    property int outlineWidth: 2
    property real cutoutPercentage: 50

    onSegmentsChanged: requestPaint()
    onSegmentOpacityChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        var total = 0
        for (var i = 0; i < segments.length; ++i) {
            total += segments[i].value
        }
        if (total <= 0) {
            return
        }
        var radius = Math.min(width, height) / 2 - 5
        var inner = radius * cutoutPercentage / 100
        var centreX = width / 2
        var centreY = height / 2
        var start = -Math.PI / 2
        ctx.globalAlpha = segmentOpacity
        // Each segment is a thick arc between the two radii, so a complete one is a whole ring.
        var middle = (radius + inner) / 2
        ctx.lineCap = "butt"
        for (var s = 0; s < segments.length; ++s) {
            if (segments[s].value <= 0) {
                continue
            }
            var sweep = segments[s].value / total * 2 * Math.PI
            ctx.beginPath()
            ctx.arc(centreX, centreY, middle, start, start + sweep, false)
            ctx.lineWidth = radius - inner
            ctx.strokeStyle = segments[s].color
            ctx.stroke()
            if (outlined) {
                ctx.lineWidth = outlineWidth
                ctx.strokeStyle = outlineColor
                ctx.beginPath()
                ctx.arc(centreX, centreY, radius, start, start + sweep, false)
                ctx.stroke()
                ctx.beginPath()
                ctx.arc(centreX, centreY, inner, start, start + sweep, false)
                ctx.stroke()
            }
            start += sweep
        }
    }
}
