import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import ".."

// The look of tables: plain rows, a faint selection, titled header cells with the sort arrow.
TableViewStyle {
    id: tableStyle
    property string selectedColor: settings.value("ui.tableview.selected.color")
    property font itemFont: Qt.font({ family: fontManager.fontLightFamily, pixelSize: 14 })
    property font headerFont: Qt.font({ family: fontManager.fontRegularFamily, pixelSize: 14 })
    property int leftOffset: 8
    property int prefRowHeight: 45

    textColor: settings.value("ui.text.info.common.color")
    backgroundColor: "transparent"
    alternateBackgroundColor: "transparent"
    frame: Item { }
    rowDelegate: Item {
        height: tableStyle.prefRowHeight
        Rectangle {
            anchors.fill: parent
            color: tableStyle.selectedColor
            opacity: 0.2
            visible: styleData.selected
        }
    }
    itemDelegate: Text {
        text: styleData.value === undefined ? "" : styleData.value
        color: tableStyle.textColor
        font: tableStyle.itemFont
        elide: Text.ElideRight
        leftPadding: tableStyle.leftOffset
        verticalAlignment: Text.AlignVCenter
    }
    headerDelegate: Item {
        height: 36
        Text {
            id: headerText
            text: styleData.value === undefined ? "" : styleData.value
            color: tableStyle.textColor
            font: tableStyle.headerFont
            x: tableStyle.leftOffset
            anchors.verticalCenter: parent.verticalCenter
        }
        HXImage {
            visible: control.sortIndicatorVisible && styleData.column === control.sortIndicatorColumn
            width: 19
            height: 9
            anchors.left: headerText.right
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            source: control.sortIndicatorOrder === Qt.AscendingOrder ? settings.value("ui.tableview.arrow.up.source")
                                                                      : settings.value("ui.tableview.arrow.down.source")
            color: tableStyle.textColor
        }
        Rectangle {
            visible: headerText.text !== ""
            height: 2
            width: parent.width
            anchors.bottom: parent.bottom
            color: tableStyle.textColor
        }
    }
}
