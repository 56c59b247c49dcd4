import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../components"
import "../components/styles"

// A question with an accept and a cancel button; the caller closes it on `accepted`.
HXDialog {
    id: confirm
    property string acceptText: qsTr("OK") + application.emptyString
    property string cencelText: qsTr("Cancel") + application.emptyString
    property string questionText: ""
    property int margin: 20
    property int btnWidth: 194
    property int btnHeight: 38
    property bool btnEnabled: true
    property bool acceptBtnEnabled: true
    property int fontPixelSize: 14
    property int buttonBottomMargin: 10
    property int buttonBorderWidth: Number(settings.value("ui.buttons.border.width"))
    property string buttonBorderColor: settings.value("ui.buttons.background.color")
    property alias acceptButton: acceptButton
    property alias cancelButton: cancelButton
    property alias questionLabel: question
    signal accepted()
    signal cancelled()

    title: productTypeHandler.productName

    bodyContent: Item {
        anchors.fill: parent
        Text {
            id: question
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 7
            text: confirm.questionText
            wrapMode: Text.WordWrap
            font.family: fontManager.fontLightFamily
            font.pixelSize: 20
            color: settings.value("ui.text.info.common.color")
        }
        RowLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: confirm.margin
            anchors.rightMargin: confirm.margin
            anchors.bottomMargin: confirm.buttonBottomMargin
            HXTxtButton {
                id: acceptButton
                text: confirm.acceptText
                enabled: confirm.btnEnabled && confirm.acceptBtnEnabled
                Layout.preferredWidth: confirm.btnWidth
                Layout.preferredHeight: confirm.btnHeight
                style: confirmButtonStyle
                onClicked: confirm.accepted()
            }
            Item {
                Layout.fillWidth: true
            }
            HXTxtButton {
                id: cancelButton
                text: confirm.cencelText
                enabled: confirm.btnEnabled
                Layout.preferredWidth: confirm.btnWidth
                Layout.preferredHeight: confirm.btnHeight
                style: confirmButtonStyle
                onClicked: {
                    confirm.cancelled()
                    confirm.closeWindow()
                }
            }
        }
        Component {
            id: confirmButtonStyle
            HXTxtButtonStyle {
                borderWidth: confirm.buttonBorderWidth
                borderColor: confirm.buttonBorderColor
                font: Qt.font({ family: fontManager.fontRegularFamily, pixelSize: confirm.fontPixelSize })
            }
        }
    }
}
