import QtQuick 2.15
import QtTest 1.15
import "../components"

Item {
    id: appWindow
    width: 800
    height: 600

    Component {
        id: tableComponent
        HXQurantineTableView {
            width: 670
            height: 300
            action: "Virus quarantined:  "
        }
    }
    Component {
        id: itemsComponent
        ListModel {
            function updateData() { }
        }
    }
    Text {
        id: dateText
        visible: false
        textFormat: Text.StyledText
        font.family: fontManager.fontRegularFamily
        font.pixelSize: 18
        leftPadding: 8
    }

    TestCase {
        name: "QuarantineTable"
        when: windowShown

        function cleanup() {
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        function shownCells(item, text) {
            var found = []
            if (!item.visible) {
                return found
            }
            if (item.text === text) {
                found.push(item)
            }
            for (var i = 0; i < item.children.length; ++i) {
                found = found.concat(shownCells(item.children[i], text))
            }
            return found
        }

        // Whatever the date column grows to, the columns stay inside the table, the date is
        // whole and a name longer than its column's room is cut at its end, after a readable part.
        function test_the_columns_fill_the_table_and_keep_the_date_whole() {
            var items = createTemporaryObject(itemsComponent, appWindow)
            items.append({ "name": "Trojan.Generic.Downloader.With.A.Long.Name", "path": "/home/user/malware.exe",
                           "date": "21-Mar-2020 00:00", "date_origin": "2020-03-21 00:00:00:000", "suspicious": false })
            items.append({ "name": "Suspicious", "path": "/home/user/suspect.bin", "date": "21-Mar-2020 00:00",
                           "date_origin": "2020-03-21 00:00:00:000", "suspicious": true })
            var table = createTemporaryObject(tableComponent, appWindow, { "resultModel": items })
            table.updateSource()
            dateText.text = "<b>21-MAR-2020</b> 00:00"
            var date = table.getColumn(3)
            // Grown to the text and 25 more (a column's width is whole pixels).
            tryVerify(function() { return date.width >= Math.floor(dateText.contentWidth + 25) }, 5000,
                      "the date column " + date.width + " for a text of " + dateText.contentWidth)
            var used = table.getColumn(0).width + table.getColumn(1).width + date.width
            verify(used <= table.viewport.width + 1, "the columns take " + used + " of " + table.viewport.width)
            verify(table.getColumn(1).width > 0)
            var names = shownCells(table, "Trojan.Generic.Downloader.With.A.Long.Name")
            compare(names.length, 1)
            verify(names[0].truncated, "the long name is cut")
            verify(names[0].x + names[0].width <= table.getColumn(0).width, "the name stays in its column")
            // Beside the action text the name keeps room to be read, not only its ellipsis.
            verify(names[0].width >= 120, "the name shows in " + names[0].width + " pixels")
        }
    }
}
