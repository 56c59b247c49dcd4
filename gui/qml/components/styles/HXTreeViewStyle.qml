import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import ".."

// The look of the tree view: branch arrows, a check box per row bound to its selection.
TreeViewStyle {
    id: treeStyle
    textColor: settings.value("ui.window.filedialog.data.color")
    indentation: 12
    backgroundColor: "transparent"
    alternateBackgroundColor: "transparent"
    handle: Rectangle {
        implicitWidth: 5
        radius: 2
        color: treeStyle.textColor
        opacity: 0.5
    }
    scrollBarBackground: Item { implicitWidth: 5 }
    incrementControl: Item { }
    decrementControl: Item { }
    branchDelegate: HXImage {
        width: 12
        height: 12
        source: styleData.isExpanded ? settings.value("ui.window.filedialog.arrow.down.source")
                                     : settings.value("ui.window.filedialog.arrow.right.source")
        color: treeStyle.textColor
    }
    rowDelegate: Rectangle {
        height: 24
        color: "transparent"
    }
    itemDelegate: Item {
        Row {
            spacing: 6
            anchors.verticalCenter: parent.verticalCenter
            HXCheckBox {
                indicatorHeight: 14
                // Read through the selected list so that the box follows every change.
                checked: control.selection.selectedIndexes.length >= 0 && control.selection.isSelected(styleData.index)
                chbColor: treeStyle.textColor
                onClicked: control.toggleRow(styleData.index)
            }
            Text {
                text: styleData.value === undefined ? "" : styleData.value
                color: treeStyle.textColor
                font.family: fontManager.fontRegularFamily
                font.pixelSize: 16
            }
        }
        Rectangle {
            anchors.fill: parent
            color: "transparent"
            border.width: styleData.index === control.currentIndex ? 1 : 0
            border.color: treeStyle.textColor
        }
    }
}
