import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import ReportModels 1.0
import HXSortFilterProxyModel 1.0
import TivorURLRedirector 1.0
import "../components"
import "../components/styles"

// The report events in a searchable, sortable table, printed or saved as a whole.
Window {
    id: reportWindow
    objectName: "reportWindow"
    readonly property var defaultTypes: ["url", "file", "process", "scan", "archive", "UPDATE"]
    property bool scanOnly: false
    property var proxy: null
    property int longestIssueWidth: -1
    // The date cells follow their column while it is fitted; that is no new content to fit.
    property bool fittingContents: false
    property var infoDialog: null

    title: qsTr("Report by %1").arg(productTypeHandler.productName) + application.emptyString
    width: Number(settings.value("ui.mainscreen.width"))
    height: Number(settings.value("ui.mainscreen.height")) + Number(settings.value("ui.statusbar.height"))
    minimumWidth: Number(settings.value("ui.mainscreen.width"))
    minimumHeight: Number(settings.value("ui.mainscreen.height")) + Number(settings.value("ui.statusbar.height"))
    color: settings.value("ui.screens.finderscan.background.color")

    function showReport(types, id) {
        model.type = types === undefined || types === null || types.length === 0 ? defaultTypes : types
        model.scanID = id === undefined || id === null ? -1 : id
        scanOnly = model.scanID !== -1
        model.retrieveData()
        if (proxy !== null) {
            proxy.destroy()
        }
        proxy = proxyComponent.createObject(reportWindow)
        attachModel()
        table.model = proxy
        search.text = ""
        show()
        raise()
        requestActivate()
    }

    // The proxy sorts and filters the model's rows, or shows none when there are none.
    function attachModel() {
        console.log("Update")
        model.updateData()
        if (model.rowCount() > 0) {
            proxy.source = model
            proxy.sortRole = sortRoleOf(table.sortIndicatorColumn)
        } else {
            proxy.source = null
            proxy.sortRole = ""
        }
        printButton.enabled = model.rowCount() > 0
    }

    function sortRoleOf(column) {
        var role = table.getColumn(column).role
        return role === "date" ? "date_origin" : role
    }

    // The issue column keeps its whole text as long as that takes at most 35 % of what the date
    // and result leave; the details, the longest texts, take the rest of the row.
    function fitToContents() {
        // Rows gone since their cells asked leave nothing to measure.
        if (table.rowCount === 0) {
            return
        }
        fittingContents = true
        table.resizeColumnsToContents()
        // A column's width is whole pixels, its widest text's is not and is rounded down: one
        // more pixel keeps that text from losing its last letter to the elision.
        issueColumn.width += 1
        resultColumn.width += 1
        dateColumn.width += 1
        longestIssueWidth = issueColumn.width
        fitColumns()
        fittingContents = false
    }

    function fitColumns() {
        // The viewport, not the table: a vertical scroll bar takes its share of the width.
        var rest = table.viewport.width - dateColumn.width - resultColumn.width
        if (longestIssueWidth > 0) {
            issueColumn.width = Math.min(rest * 0.35, longestIssueWidth)
        }
        detailsColumn.width = rest - issueColumn.width
    }

    onWidthChanged: fitColumns()
    // The table follows the window, and narrows when its rows overflow and the vertical scroll
    // bar takes its place.
    Connections {
        target: table.viewport
        function onWidthChanged() { reportWindow.fitColumns() }
    }
    Component.onCompleted: {
        x = application.x + Number(settings.value("ui.mainscreen.width")) / 2 - width / 2
        y = Math.max(0, application.y + Number(settings.value("ui.mainscreen.height")) / 2 - height / 2)
    }
    onClosing: reportWindow.destroy()

    TivorURLRedirector {
        id: reportLinks
    }
    ReportModel {
        id: model
        info: ["issue", "details", "result", "date_origin", "date"]
        timespan: ReportModel.TIMESPAN_ALL
    }
    Component {
        id: proxyComponent
        SortFilterProxyModel {
            sortOrder: table.sortIndicatorOrder
            filterString: "*" + search.text + "*"
            filterSyntax: SortFilterProxyModel.Wildcard
            filterCaseSensitivity: Qt.CaseInsensitive
            sortCaseSensitivity: Qt.CaseInsensitive
        }
    }

    HXImage {
        x: 20
        y: 20
        width: Number(settings.value("ui.report.logo.width"))
        height: Number(settings.value("ui.report.logo.height"))
        source: settings.value("ui.window.tivor.logo")
        opacity: 0.4
    }
    TextField {
        id: search
        objectName: "reportSearch"
        y: 20
        anchors.horizontalCenter: parent.horizontalCenter
        width: 410
        height: 30
        placeholderText: qsTr("Search") + application.emptyString
        style: HXTextFieldStyle { }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 35
        y: 20
        spacing: 20
        HXImgButton {
            id: printButton
            objectName: "printButton"
            width: 45
            height: 36
            source: settings.value("ui.report.icon.print")
            contentColor: settings.value("ui.report.button.color")
            opacity: enabled ? 1 : 0.4
            onClicked: {
                if (reportPrinter.isAvailablePrinters()) {
                    reportPrinter.print(model)
                } else if (reportWindow.infoDialog === null) {
                    var component = Qt.createComponent("HXInfoDialog.qml")
                    reportWindow.infoDialog = component.createObject(reportWindow, {
                        "infoText": qsTr("No available printers") + application.emptyString, "width": 300 })
                    reportWindow.infoDialog.Component.destruction.connect(function() { reportWindow.infoDialog = null })
                    reportWindow.infoDialog.selfDestroying = true
                    reportWindow.infoDialog.show()
                }
            }
        }
        HXImgButton {
            objectName: "saveButton"
            width: 60
            height: 36
            source: settings.value("ui.report.icon.cloud")
            contentColor: settings.value("ui.report.button.color")
            onClicked: reportPrinter.save(model)
        }
    }

    HXTimeBox {
        id: timeBox
        objectName: "timeBox"
        visible: !reportWindow.scanOnly
        y: 85
        anchors.horizontalCenter: parent.horizontalCenter
        values: [qsTr("24h") + application.emptyString, qsTr("Week") + application.emptyString,
                 qsTr("Month") + application.emptyString, qsTr("All") + application.emptyString]
        timespans: [ReportModel.TIMESPAN_DAY, ReportModel.TIMESPAN_WEEK, ReportModel.TIMESPAN_MONTH, ReportModel.TIMESPAN_ALL]
        checked: values[3]
        onTimespanChanged: function(timespan) {
            model.timespan = timespan
            model.retrieveData()
            reportWindow.attachModel()
        }
    }

    TableView {
        id: table
        objectName: "reportTable"
        anchors.top: parent.top
        anchors.topMargin: reportWindow.scanOnly ? 75 : 140
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 35
        anchors.rightMargin: 35
        horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff
        sortIndicatorVisible: true
        sortIndicatorColumn: 4
        sortIndicatorOrder: Qt.DescendingOrder
        onSortIndicatorColumnChanged: {
            if (reportWindow.proxy !== null && reportWindow.proxy.source !== null) {
                reportWindow.proxy.sortRole = reportWindow.sortRoleOf(sortIndicatorColumn)
            }
        }
        style: HXTableViewStyle {
            itemFont: Qt.font({ family: fontManager.fontRegularFamily, pixelSize: 15 })
            headerFont: Qt.font({ family: fontManager.fontRegularFamily, pixelSize: 20 })
            prefRowHeight: 35
            textColor: settings.value("ui.report.text.color")
        }

        TableViewColumn {
            id: issueColumn
            title: qsTr("ISSUE") + application.emptyString
            role: "issue"
            width: 185
            delegate: Text {
                text: styleData.value === undefined ? "" : styleData.value
                elide: Text.ElideMiddle
                color: settings.value("ui.report.text.color")
                font.family: fontManager.fontRegularFamily
                font.pixelSize: 15
                leftPadding: 8
                verticalAlignment: Text.AlignVCenter
            }
        }
        TableViewColumn {
            id: detailsColumn
            title: qsTr("DETAILS") + application.emptyString
            role: "details"
            // A long path is cut in its middle, so that it ends where the result column starts.
            delegate: Row {
                id: detailsCell
                readonly property string whole: styleData.value === undefined ? "" : String(styleData.value)
                readonly property int lineBreak: whole.indexOf("\n")
                leftPadding: 8
                HXLinkLabel {
                    id: malwareLink
                    objectName: "detailsLink"
                    anchors.verticalCenter: parent.verticalCenter
                    // A long name before where it was found takes at most 60% of the cell, so
                    // that the place of the file stays in view beside it.
                    width: Math.min(implicitWidth, Math.max(0, (detailsCell.width - detailsCell.leftPadding)
                                                               * (parent.lineBreak === -1 ? 1 : 0.6)))
                    elide: Text.ElideRight
                    text: parent.lineBreak === -1 ? parent.whole : parent.whole.substring(0, parent.lineBreak)
                    font.family: fontManager.fontRegularFamily
                    font.pixelSize: 15
                    color: settings.value("ui.text.info.middle.color")
                    underlined: hovered
                    onClicked: {
                        var source = reportWindow.proxy.mapToSource(styleData.row)
                        reportLinks.redirectTo("Quorvent", { "IDVIRUS": model.getMalwareId(source) })
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: parent.lineBreak !== -1
                    width: Math.max(0, detailsCell.width - detailsCell.leftPadding - malwareLink.width)
                    elide: Text.ElideMiddle
                    text: parent.lineBreak === -1 ? "" : parent.whole.substring(parent.lineBreak + 1)
                    color: settings.value("ui.report.text.color")
                    font.family: fontManager.fontRegularFamily
                    font.pixelSize: 15
                }
            }
        }
        TableViewColumn {
            id: resultColumn
            title: qsTr("RESULT") + application.emptyString
            role: "result"
            width: 180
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
                color: settings.value("ui.report.text.color")
                font.family: fontManager.fontRegularFamily
                font.pixelSize: 15
                leftPadding: 8
                verticalAlignment: Text.AlignVCenter
                // Each new row brings a date cell; once the rows in view are all there, the
                // columns follow their contents.
                onWidthChanged: {
                    if (!reportWindow.fittingContents) {
                        Qt.callLater(reportWindow.fitToContents)
                    }
                }
            }
        }
    }
}
