import QtQuick 2.15
import "styles"

// A popup menu drawn over the whole window. `showMenu(point)` opens it at a point of its
// parent, or with `rightAlignment` with its right edge there.
Item {
    id: menu
    default property list<QtObject> items
    property bool rightAlignment: false
    property QtObject style: HXMenuStyle { }
    property int currentIndex: -1
    property Item anchorItem: null
    readonly property bool opened: overlay.visible
    signal closed()

    function windowRoot() {
        var item = menu
        while (item.parent !== null) {
            item = item.parent
        }
        return item
    }

    function showMenu(point) {
        var root = windowRoot()
        var where = menu.mapToItem(root, point.x, point.y)
        overlay.parent = root
        overlay.width = root.width
        overlay.height = root.height
        box.x = rightAlignment ? where.x - box.width : where.x
        box.y = where.y
        currentIndex = -1
        overlay.visible = true
        overlay.forceActiveFocus()
    }

    function close() {
        if (overlay.visible) {
            overlay.visible = false
            closed()
        }
    }

    function usable(index) {
        var entry = items[index]
        return entry.visible && entry.enabled && !entry.separator
    }

    function move(delta) {
        var index = currentIndex === -1 && delta < 0 ? items.length : currentIndex
        for (var n = 0; n < items.length; ++n) {
            index = (index + delta + items.length) % items.length
            if (usable(index)) {
                currentIndex = index
                return
            }
        }
    }

    function trigger(index) {
        if (index < 0 || index >= items.length || !usable(index)) {
            return
        }
        close()
        items[index].triggered()
    }

    FocusScope {
        id: overlay
        visible: false
        z: 1000

        MouseArea {
            anchors.fill: parent
            onPressed: menu.close()
        }

        Keys.onEscapePressed: menu.close()
        Keys.onDownPressed: menu.move(1)
        Keys.onUpPressed: menu.move(-1)
        Keys.onReturnPressed: menu.trigger(menu.currentIndex)
        Keys.onEnterPressed: menu.trigger(menu.currentIndex)
        Keys.onSpacePressed: menu.trigger(menu.currentIndex)

        Rectangle {
            id: box
            width: Math.max(150, column.implicitWidth)
            height: Math.min(menu.style.maxHeight, column.implicitHeight + 2 * menu.style.borderWidth)
            color: "transparent"
            border.width: menu.style.borderWidth
            border.color: menu.style.borderColor
            clip: true

            Rectangle {
                anchors.fill: parent
                color: menu.style.backgroundColor
                opacity: menu.style.backgroundOpacity
            }
            MouseArea {
                anchors.fill: parent
            }

            Column {
                id: column
                x: menu.style.borderWidth
                y: menu.style.borderWidth
                width: box.width - 2 * menu.style.borderWidth
                Repeater {
                    model: menu.items.length
                    delegate: Item {
                        id: entry
                        readonly property QtObject menuItem: menu.items[index]
                        visible: menuItem.visible
                        width: column.width
                        implicitWidth: menuItem.separator ? 0 : label.implicitWidth + menu.style.leftLabelMargin
                                                                + menu.style.rightLabelMargin
                                                                + (menuItem.iconSource.toString() !== ""
                                                                   ? menu.style.iconSize + menu.style.iconMargin : 0)
                        height: menuItem.separator ? 1 : label.implicitHeight + 16

                        Rectangle {
                            visible: entry.menuItem.separator
                            anchors.fill: parent
                            anchors.leftMargin: 10
                            anchors.rightMargin: 10
                            color: menu.style.separatorColor
                        }
                        Rectangle {
                            visible: !entry.menuItem.separator
                            anchors.fill: parent
                            color: menu.currentIndex === index ? menu.style.selectedBackgroundColor : "transparent"
                            opacity: menu.style.backgroundOpacity
                            border.width: menu.style.itemBorderWidth
                            border.color: menu.style.itemBorderColor
                        }
                        HXImage {
                            id: icon
                            visible: !entry.menuItem.separator && entry.menuItem.iconSource.toString() !== ""
                            width: menu.style.iconSize
                            height: menu.style.iconSize
                            x: menu.style.iconMargin
                            anchors.verticalCenter: parent.verticalCenter
                            source: entry.menuItem.iconSource
                            color: entry.menuItem.iconColor
                        }
                        Text {
                            id: label
                            visible: !entry.menuItem.separator
                            text: entry.menuItem.text
                            font: menu.style.font
                            color: menu.style.labelColor
                            opacity: entry.menuItem.enabled ? 1 : 0.4
                            x: menu.style.leftLabelMargin + (icon.visible ? menu.style.iconSize + menu.style.iconMargin : 0)
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: !entry.menuItem.separator
                            hoverEnabled: true
                            onEntered: {
                                if (menu.usable(index)) {
                                    menu.currentIndex = index
                                }
                            }
                            onClicked: menu.trigger(index)
                        }
                    }
                }
            }
        }
    }
}
