import QtQuick 2.15

// The options menu's look: the tiles' colours, bold family at light weight.
HXMenuStyle {
    font: Qt.font({ family: fontManager.fontBoldFamily, pixelSize: 16, weight: Font.Light })
    itemBorderWidth: 1
    itemBorderColor: settings.value("ui.tiles.border.color")
    labelColor: settings.value("ui.tiles.text.color")
    backgroundColor: settings.value("ui.tiles.scan.color")
    selectedBackgroundColor: settings.value("ui.tiles.activated.color")
    backgroundOpacity: 0.9
}
