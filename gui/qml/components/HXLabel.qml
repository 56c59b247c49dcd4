import QtQuick 2.15

// White text in the regular family, centred both ways.
Text {
    color: "white"
    font.family: fontManager.fontRegularFamily
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
