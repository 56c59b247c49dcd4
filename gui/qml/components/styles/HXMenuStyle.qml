import QtQuick 2.15

// The look of menus.
QtObject {
    property font font: Qt.font({ family: fontManager.fontRegularFamily, pixelSize: 14 })
    property int itemBorderWidth: 3
    property string itemBorderColor: "#ffffff"
    property real backgroundOpacity: 1
    property string labelColor: "#4c4c4c"
    property string backgroundColor: "#ffffff"
    property string borderColor: "#4c4c4c"
    property int borderWidth: 1
    property string selectedBackgroundColor: "#e4e4e4"
    property string separatorColor: "#e1e1e1"
    property int maxHeight: 600
    property int leftLabelMargin: 18
    property int rightLabelMargin: 12
    property int iconSize: 20
    property int iconMargin: 8
}
