import QtQuick 2.15

// A window of two areas: a coloured panel at the top and the body under it.
HXWindow {
    id: dialog
    property bool panelVisible: true
    property bool bodyVisible: true
    property int panelHeight: Number(settings.value("ui.screens.finderscan.panel.height"))
    property int panelMargin: 7
    property int panelTopMargin: 0
    property string panelColor: settings.value("ui.tiles.scan.color")
    property Item panelContent: null
    property Item bodyContent: null
    readonly property alias panel: panelArea
    readonly property alias body: bodyArea

    color: settings.value("ui.mainscreen.background.color")

    onPanelContentChanged: {
        if (panelContent !== null) {
            panelContent.parent = panelArea
        }
    }
    onBodyContentChanged: {
        if (bodyContent !== null) {
            bodyContent.parent = bodyArea
        }
    }

    Rectangle {
        id: panelArea
        visible: dialog.panelVisible
        x: dialog.panelMargin
        y: dialog.panelTopMargin + dialog.panelMargin
        width: dialog.width - 2 * dialog.panelMargin
        height: dialog.panelVisible ? dialog.panelHeight : 0
        color: dialog.panelColor
    }
    Item {
        id: bodyArea
        visible: dialog.bodyVisible
        anchors.top: panelArea.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
