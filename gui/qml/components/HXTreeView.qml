import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQml.Models 2.15
import "styles"

// The toolkit's tree view with multi-selection: a row's check box toggles its selection, its
// text only makes it current.
TreeView {
    id: treeView
    selectionMode: SelectionMode.MultiSelection
    headerVisible: false
    style: HXTreeViewStyle { }
    selection: ItemSelectionModel {
        model: treeView.model
    }

    function toggleRow(index) {
        selection.select(index, ItemSelectionModel.Toggle)
    }

    Keys.onSpacePressed: {
        if (currentIndex.valid) {
            toggleRow(currentIndex)
        }
    }
    Keys.onRightPressed: {
        if (currentIndex.valid) {
            expand(currentIndex)
        }
    }
    Keys.onLeftPressed: {
        if (currentIndex.valid) {
            collapse(currentIndex)
        }
    }
    Keys.onReturnPressed: {
        if (currentIndex.valid) {
            activated(currentIndex)
        }
    }
    Keys.onPressed: {
        if (event.key === Qt.Key_A && (event.modifiers & Qt.ControlModifier)) {
            for (var row = 0; row < model.rowCount(); ++row) {
                selection.select(model.index(row, 0), ItemSelectionModel.Select)
            }
            event.accepted = true
        }
    }

    TableViewColumn {
        role: "display"
    }
}
