import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../components"
import "../components/styles"
import TivorURLRedirector 1.0

// A protection issue or question with one button per action; a press reports the action's
// index and closes the dialog, which then destroys itself.
HXDialog {
    id: notificationDialog
    property string infoText: ""
    property string questionText: ""
    property string additionalText: ""
    property var actionsName: []
    property int margin: 20
    property int btnWidth: 194
    property int btnHeight: 38
    property int fontPixelSize: 14
    property int buttonBottomMargin: 7
    readonly property alias buttonRow: buttonRow
    signal actionActivated(int actionID)

    // The row's cells: a button per action, and after every button of even index a stretching
    // filler when there is more than one button.
    function layoutCells(names) {
        var cells = []
        for (var i = 0; i < names.length; ++i) {
            cells.push({ "kind": "button", "action": i })
            if (names.length > 1 && i % 2 === 0) {
                cells.push({ "kind": "filler", "action": -1 })
            }
        }
        return cells
    }

    title: productTypeHandler.productName
    selfDestroying: true
    panelHeight: 60

    TextMetrics {
        id: questionMetrics
        font.family: fontManager.fontLightFamily
        font.pixelSize: 20
        text: notificationDialog.questionText
    }
    TextMetrics {
        id: infoMetrics
        font.family: fontManager.fontLightFamily
        font.pixelSize: 30
        text: notificationDialog.infoText
    }

    Component.onCompleted: {
        var grownWidth = width
        var grownHeight = height
        if (additionalText !== "") {
            grownHeight += additional.implicitHeight + 10
        }
        if (questionMetrics.width > 1000) {
            grownWidth = 550
            grownHeight += (Math.floor(questionMetrics.width / grownWidth) - 1) * questionMetrics.height
        }
        if (infoMetrics.width > 465) {
            panelHeight += 25
            grownHeight += 10
        }
        width = grownWidth
        height = grownHeight
        centreOverMainWindow()
    }

    panelContent: Text {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        text: notificationDialog.infoText
        font.family: fontManager.fontLightFamily
        font.pixelSize: 30
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 12
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: settings.value("ui.report.text.color")
    }

    bodyContent: Item {
        anchors.fill: parent
        anchors.topMargin: 7
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        Text {
            id: question
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -notificationDialog.btnHeight
            text: notificationDialog.questionText
            font.family: fontManager.fontLightFamily
            font.pixelSize: 20
            fontSizeMode: Text.Fit
            minimumPixelSize: 16
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: settings.value("ui.text.info.common.color")
        }
        HXLinkLabel {
            id: additional
            visible: notificationDialog.additionalText !== ""
            width: parent.width
            anchors.bottom: buttonRow.top
            anchors.bottomMargin: 10
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: notificationDialog.additionalText
            font.pixelSize: 17
            onClicked: linkBuilder.redirectTo("AdiagErrorHelp")
        }
        RowLayout {
            id: buttonRow
            anchors.bottom: parent.bottom
            anchors.bottomMargin: notificationDialog.buttonBottomMargin
            anchors.horizontalCenter: parent.horizontalCenter
            width: notificationDialog.actionsName.length > 1 ? parent.width : implicitWidth
            Repeater {
                model: notificationDialog.layoutCells(notificationDialog.actionsName)
                delegate: Item {
                    readonly property string kind: modelData.kind
                    Layout.fillWidth: kind === "filler"
                    Layout.preferredWidth: kind === "filler" ? 0 : Math.max(notificationDialog.btnWidth, actionButton.implicitWidth)
                    Layout.preferredHeight: notificationDialog.btnHeight
                    HXTxtButton {
                        id: actionButton
                        visible: modelData.kind === "button"
                        anchors.fill: parent
                        text: modelData.action >= 0 ? notificationDialog.actionsName[modelData.action] : ""
                        style: Component {
                            HXTxtButtonStyle {
                                borderWidth: Number(settings.value("ui.buttons.border.width"))
                                borderColor: settings.value("ui.buttons.background.color")
                                font: Qt.font({ family: fontManager.fontRegularFamily,
                                                pixelSize: notificationDialog.fontPixelSize })
                            }
                        }
                        onClicked: {
                            notificationDialog.actionActivated(modelData.action)
                            notificationDialog.closeWindow()
                        }
                    }
                }
            }
        }
    }

    TivorURLRedirector {
        id: linkBuilder
    }
}
