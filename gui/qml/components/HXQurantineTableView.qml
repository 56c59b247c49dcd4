import QtQuick 2.15
import QtQuick.Controls 1.4
import HXSortFilterProxyModel 1.0
import "styles"

// One list of quarantined (or restored) items behind a sorting, searching proxy.
TableView {
    id: table
    property var resultModel: null
    property string action: ""
    property string searchTxt: ""
    property bool hasSelection: false
    readonly property int defaultSortIndicatorColumn: 3
    property string backgroundColor: settings.value("ui.screens.finderscan.background.color")
    signal linkActivated(var sourceIndex)

    function sortRoleOf(column) {
        var role = getColumn(column).role
        return role === "date" ? "date_origin" : role
    }
    // The model re-reads its data; an empty one is detached, so no stale row stays.
    function updateSource() {
        resultModel.updateData()
        if (resultModel.rowCount() > 0) {
            proxy.source = resultModel
            proxy.sortRole = sortRoleOf(sortIndicatorColumn)
        } else {
            proxy.source = null
        }
    }
    function clearSelection() {
        selection.clear()
        hasSelection = false
    }
    function restoreDefault() {
        sortIndicatorColumn = defaultSortIndicatorColumn
        sortIndicatorOrder = Qt.DescendingOrder
        clearSelection()
    }
    function getItemPath(row) {
        return proxy.get(row).path
    }
    function selectedRows() {
        var rows = []
        selection.forEach(function(row) { rows.push(row) })
        return rows
    }

    model: proxy
    selectionMode: SelectionMode.ExtendedSelection
    sortIndicatorVisible: true
    sortIndicatorColumn: defaultSortIndicatorColumn
    sortIndicatorOrder: Qt.DescendingOrder
    horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff
    onSortIndicatorColumnChanged: {
        if (proxy.source !== null) {
            proxy.sortRole = sortRoleOf(sortIndicatorColumn)
        }
    }
    Connections {
        target: table.selection
        function onSelectionChanged() {
            table.hasSelection = table.selection.count > 0
        }
    }
    style: HXTableViewStyle {
        itemFont: Qt.font({ family: fontManager.fontRegularFamily, pixelSize: 18 })
        headerFont: Qt.font({ family: fontManager.fontRegularFamily, pixelSize: 20 })
        prefRowHeight: 45
    }

    SortFilterProxyModel {
        id: proxy
        sortOrder: table.sortIndicatorOrder
        filterString: "*" + table.searchTxt + "*"
        filterSyntax: SortFilterProxyModel.Wildcard
        filterCaseSensitivity: Qt.CaseInsensitive
        sortCaseSensitivity: Qt.CaseInsensitive
    }

    TableViewColumn {
        id: actionColumn
        title: qsTr("ACTION") + application.emptyString
        role: "name"
        // Half the table: the action text takes about a third, and the detection's name, the
        // row's news, gets the rest; the location is cut in its middle, keeping the file's name.
        width: table.width * 0.5
        delegate: Row {
            id: actionCell
            // Suspicious items have no description page to link to.
            readonly property bool suspicious: styleData.row >= 0 && styleData.row < proxy.count
                                               && String(proxy.get(styleData.row).suspicious) === "true"
            // The name gets what the action text leaves of the column, and is cut at its end.
            readonly property real nameRoom: Math.max(0, width - leftPadding - actionText.width - 8)
            leftPadding: 8
            clip: true
            Text {
                id: actionText
                anchors.verticalCenter: parent.verticalCenter
                text: table.action
                font.family: fontManager.fontRegularFamily
                font.pixelSize: 18
                color: settings.value("ui.text.info.common.color")
            }
            Text {
                objectName: parent.suspicious ? "plainName" : ""
                visible: parent.suspicious
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, actionCell.nameRoom)
                elide: Text.ElideRight
                text: styleData.value === undefined ? "" : styleData.value
                font.family: fontManager.fontRegularFamily
                font.pixelSize: 18
                color: settings.value("ui.text.info.common.color")
            }
            HXLinkLabel {
                objectName: parent.suspicious ? "" : "linkName"
                visible: !parent.suspicious
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, actionCell.nameRoom)
                elide: Text.ElideRight
                text: styleData.value === undefined ? "" : styleData.value
                font.family: fontManager.fontRegularFamily
                font.pixelSize: 18
                color: settings.value("ui.text.info.middle.color")
                underlined: hovered
                onClicked: table.linkActivated(proxy.mapToSource(styleData.row))
            }
        }
    }
    TableViewColumn {
        title: qsTr("LOCATION") + application.emptyString
        role: "path"
        // The rest of the row, so a date column grown to its text stays inside the table.
        width: Math.max(0, table.viewport.width - actionColumn.width - dateColumn.width)
        delegate: Text {
            text: styleData.value === undefined ? "" : styleData.value
            elide: Text.ElideMiddle
            leftPadding: 8
            verticalAlignment: Text.AlignVCenter
            font.family: fontManager.fontRegularFamily
            font.pixelSize: 18
            color: settings.value("ui.text.info.common.color")
        }
    }
    TableViewColumn {
        title: ""
        role: "date_origin"
        visible: false
    }
    TableViewColumn {
        id: dateColumn
        title: qsTr("DATE") + application.emptyString
        role: "date"
        width: 180
        delegate: Text {
            readonly property string whole: styleData.value === undefined ? "" : String(styleData.value)
            readonly property int space: whole.indexOf(" ")
            textFormat: Text.StyledText
            text: space === -1 ? "<b>" + whole.toUpperCase() + "</b>"
                               : "<b>" + whole.substring(0, space).toUpperCase() + "</b>" + whole.substring(space)
            leftPadding: 8
            verticalAlignment: Text.AlignVCenter
            font.family: fontManager.fontRegularFamily
            font.pixelSize: 18
            color: settings.value("ui.text.info.common.color")
            onContentWidthChanged: {
                if (contentWidth + 25 > dateColumn.width) {
                    dateColumn.width = contentWidth + 25
                }
            }
        }
    }
}
