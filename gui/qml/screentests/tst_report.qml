import QtQuick 2.15
import QtTest 1.15
import "../windows"

Item {
    id: appWindow
    width: 800
    height: 600

    Component {
        id: reportWindow
        Report { }
    }
    Component {
        id: reportRows
        ListModel { }
    }
    Component {
        id: signalSpy
        SignalSpy { }
    }
    // The cells' fonts and padding, to know how wide a text is in its column.
    Text {
        id: issueText
        visible: false
        font.family: fontManager.fontRegularFamily
        font.pixelSize: 15
        leftPadding: 8
    }
    Text {
        id: dateText
        visible: false
        textFormat: Text.StyledText
        font.family: fontManager.fontRegularFamily
        font.pixelSize: 15
        leftPadding: 8
    }

    TestCase {
        id: testCase
        name: "Report"
        when: windowShown

        readonly property string longIssue: "Potentially unwanted application"
        readonly property string veryLongIssue: "Potentially unwanted application with an adware component that "
                                                + "changes the start page of every browser and installs toolbars"

        function cleanup() {
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        function widthOf(cell, text) {
            cell.text = text
            return cell.implicitWidth
        }

        // The report window with one row per issue text; the table's rows are ours, not the
        // service's. Details are in the model's form: a malware name, a line feed, the rest.
        function openReport(issues, details) {
            var window = createTemporaryObject(reportWindow, appWindow)
            window.showReport()
            var table = findChild(window.contentItem, "reportTable")
            verify(table !== null)
            var rows = reportRows.createObject(window)
            for (var i = 0; i < issues.length; ++i) {
                rows.append({ "issue": issues[i],
                              "details": details === undefined ? "Trojan.Alpha\n found in /home/user/alpha.exe" : details,
                              "result": "Operation quarantined", "date_origin": "2020-03-05 12:00:00:000",
                              "date": "05-Mar-2020 12:00" })
            }
            table.model = rows
            return window
        }

        // The shown cells of the table with this text.
        function cellsWith(item, text) {
            var found = []
            if (!item.visible) {
                return found
            }
            if (item.text === text) {
                found.push(item)
            }
            for (var i = 0; i < item.children.length; ++i) {
                found = found.concat(cellsWith(item.children[i], text))
            }
            return found
        }

        // Whether a shown cell with this text is cut; fails when no cell has it.
        function cut(table, text) {
            var cells = cellsWith(table, text)
            verify(cells.length > 0, "no cell shows " + text)
            return cells.some(function(cell) { return cell.truncated })
        }

        // At each window width: whether the longest issue text is wider than its share of the
        // row, and whether the details are cut.
        function test_the_issue_column_fits_its_text_up_to_a_share_of_the_row_data() {
            var few = ["Malware", "Malicious URL"]
            var many = []
            for (var i = 0; i < 40; ++i) {
                many.push(few[i % 2])
            }
            var narrow = { width: 800, capped: false, detailsCut: true }
            var wide = { width: 1400, capped: false, detailsCut: false }
            var narrowCapped = { width: 800, capped: true, detailsCut: true }
            return [
                { tag: "short issues", issues: few, longest: "Malicious URL", widths: [narrow, wide, narrow] },
                { tag: "a long issue", issues: ["Malware", longIssue], longest: longIssue, widths: [narrowCapped, wide, narrowCapped] },
                { tag: "a very long issue", issues: [veryLongIssue, "Malware"], longest: veryLongIssue,
                  widths: [narrowCapped, { width: 1400, capped: true, detailsCut: false }] },
                { tag: "more rows than the table shows", issues: many, longest: "Malicious URL", widths: [narrow, wide] }
            ]
        }
        // The table's columns once the window is laid out at this width, the scroll bar has
        // settled and the columns are fitted to it: the issue column takes its longest text up to
        // its share of what the date and result leave, and the details the rest of the row.
        function fittedColumns(window, width, longest) {
            var table = findChild(window.contentItem, "reportTable")
            var columns = { "table": table, "issue": table.getColumn(0), "details": table.getColumn(1),
                            "result": table.getColumn(2), "date": table.getColumn(4) }
            columns.share = function() {
                return 0.35 * (table.viewport.width - columns.date.width - columns.result.width)
            }
            // The frame takes a pixel on each side, a scroll bar many more.
            columns.scrollBarShown = function() {
                return table.width - table.viewport.width > 10
            }
            var fitted = function() {
                return window.contentItem.width === width
                    && (table.flickableItem.contentHeight > table.viewport.height) === columns.scrollBarShown()
                    && window.longestIssueWidth >= longest
                    && Math.abs(columns.issue.width - Math.min(columns.share(), window.longestIssueWidth)) < 1
                    && columns.issue.width + columns.details.width + columns.result.width + columns.date.width
                       === table.viewport.width
            }
            for (var waited = 0; !fitted() && waited < 5000; waited += 20) {
                wait(20)
            }
            verify(fitted(), "the columns do not fit the window " + window.contentItem.width + ": table " + table.width
                   + ", viewport " + table.viewport.width + ", longest " + window.longestIssueWidth + " for " + longest
                   + ", columns " + [columns.issue.width, columns.details.width, columns.result.width, columns.date.width].join(" "))
            return columns
        }

        function test_the_issue_column_fits_its_text_up_to_a_share_of_the_row(data) {
            var window = openReport(data.issues)
            var longest = widthOf(issueText, data.longest)
            var resultWidth = widthOf(issueText, "Operation quarantined")
            var dateWidth = widthOf(dateText, "<b>05-MAR-2020</b> 12:00")
            for (var i = 0; i < data.widths.length; ++i) {
                var expected = data.widths[i]
                var at = data.tag + " at " + expected.width
                window.width = expected.width
                var columns = fittedColumns(window, expected.width, longest)
                compare(columns.scrollBarShown(), data.issues.length > 20, at + ": the scroll bar")
                verify(window.longestIssueWidth < longest + 2, at + ": the longest issue " + window.longestIssueWidth + " for " + longest)
                compare(columns.share() < longest, expected.capped, at + ": the longest issue is wider than its share")
                compare(cut(columns.table, data.longest), expected.capped, at + ": the longest issue is cut")
                // The date and result columns keep their whole texts.
                verify(columns.result.width >= resultWidth && columns.result.width < resultWidth + 2,
                       at + ": result " + columns.result.width)
                compare(cut(columns.table, "Operation quarantined"), false, at + ": the result is cut")
                verify(columns.date.width >= dateWidth && columns.date.width < dateWidth + 2, at + ": date " + columns.date.width)
                compare(cut(columns.table, " found in /home/user/alpha.exe"), expected.detailsCut, at + ": the details are cut")
                // With every row in view (rows below it are made later, each a new content to
                // fit), fitted columns stay as they are: a fit still to come would run before
                // this later call.
                if (!columns.scrollBarShown()) {
                    var changes = createTemporaryObject(signalSpy, testCase, { "target": columns.date, "signalName": "widthChanged" })
                    var later = false
                    Qt.callLater(function() { later = true })
                    tryVerify(function() { return later })
                    compare(changes.count, 0, at + ": the date column's width changes after the fit")
                }
            }
        }

        // The line after the break is shown as the model wrote it: the model's own blank
        // before "found in" is the only one, and a row without a malware name adds none.
        function test_the_details_show_the_text_after_the_break_as_it_stands_data() {
            return [
                { tag: "file", details: "Trojan.Alpha\n found in /home/user/alpha.exe",
                  link: "Trojan.Alpha", rest: " found in /home/user/alpha.exe" },
                { tag: "url", details: "\nhttp://bad.test/page", link: "", rest: "http://bad.test/page" },
                { tag: "scan", details: "\nScanning: Critical areas", link: "", rest: "Scanning: Critical areas" },
                { tag: "no break", details: "Trojan.Alpha", link: "Trojan.Alpha", rest: null },
            ]
        }
        function test_the_details_show_the_text_after_the_break_as_it_stands(data) {
            var window = openReport(["Malware"], data.details)
            var table = findChild(window.contentItem, "reportTable")
            var links = []
            tryVerify(function() {
                links = findLinks(table)
                return links.length === 1
            }, 5000, "one details link is shown")
            compare(links[0].text, data.link)
            var rest = links[0].parent.children[1]
            compare(rest.visible, data.rest !== null, "the text after the break is shown")
            if (data.rest !== null) {
                compare(rest.text, data.rest)
            }
        }

        // A detection name as long as the engine's test-file name leaves the rest of the cell
        // for where it was found, at the narrowest window too.
        function test_a_long_name_leaves_room_for_where_it_was_found() {
            var window = openReport(["Malware"], "Anti-virus test file (not a virus)\n found in /home/user/eicar.com")
            window.width = 800
            var table = findChild(window.contentItem, "reportTable")
            var links = []
            tryVerify(function() {
                links = findLinks(table)
                return links.length === 1
            }, 5000, "one details link is shown")
            var cell = links[0].parent
            var rest = cell.children[1]
            tryVerify(function() { return window.contentItem.width === 800 && cell.width > 200
                                          && rest.width >= 0.35 * (cell.width - cell.leftPadding) },
                      5000, "where it was found gets " + rest.width + " of " + cell.width)
            verify(links[0].width > 0.5 * (cell.width - cell.leftPadding), "the name keeps the larger part: " + links[0].width)
        }

        function findLinks(item) {
            var found = []
            if (item.objectName === "detailsLink" && item.visible) {
                found.push(item)
            }
            for (var i = 0; i < item.children.length; ++i) {
                found = found.concat(findLinks(item.children[i]))
            }
            return found
        }

        // Rows that leave take no date cell with them: the details column still reaches the
        // table's edge once the scroll bar is gone.
        function test_the_details_take_the_scroll_bar_place_when_rows_leave() {
            var issues = []
            for (var i = 0; i < 16; ++i) {
                issues.push("Malware")
            }
            var window = openReport(issues)
            var columns = fittedColumns(window, 800, widthOf(issueText, "Malware"))
            verify(columns.scrollBarShown())
            // Every row's cells made, those below the view too: a row that leaves while its
            // cells are still being made is only a warning of the view's.
            tryVerify(function() { return cellsWith(columns.table, "Malware").length === issues.length }, 5000)
            var shown = columns.details.width
            columns.table.model.remove(2, issues.length - 2)
            tryVerify(function() { return !columns.scrollBarShown() }, 5000, "the scroll bar goes with the rows")
            columns = fittedColumns(window, 800, widthOf(issueText, "Malware"))
            verify(columns.details.width > shown + 10, "the details column " + columns.details.width + " was " + shown)
        }
    }
}
