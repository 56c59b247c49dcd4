import QtQuick 2.15
import QtQuick.Controls 1.4
import "../components"
import "../components/styles"

// A line of input: return or the button emits `activated(txt)` and empties the field.
HXDialog {
    id: input
    property string contentTxt: ""
    property font contentFont: Qt.font({ family: fontManager.fontLightFamily, pixelSize: 14 })
    property string txtHolder: ""
    property string btnTxt: ""
    property int panelSpacing: 0
    property int leftMargin: 22
    property var validator: null
    property alias field: textField
    property alias button: activateButton
    signal activated(string txt)

    function forceInputFocus() {
        textField.forceActiveFocus()
    }

    function activate() {
        if (textField.text.length === 0) {
            return
        }
        var text = textField.text
        textField.text = ""
        activated(text)
    }

    panelContent: Column {
        anchors.fill: parent
        anchors.topMargin: 5
        anchors.leftMargin: input.leftMargin
        anchors.rightMargin: input.leftMargin
        spacing: input.panelSpacing
        Image {
            id: logo
            source: settings.value("ui.window.tivor.logo")
            sourceSize.height: 30
        }
        Text {
            width: parent.width
            height: input.panelHeight - logo.height - 5
            text: input.contentTxt
            font: input.contentFont
            horizontalAlignment: Text.AlignJustify
            wrapMode: Text.WordWrap
            lineHeight: 0.9
            color: settings.value("ui.text.info.common.color")
        }
    }
    bodyContent: Item {
        anchors.fill: parent
        TextField {
            id: textField
            width: 425
            height: 30
            y: input.panelMargin * 2
            anchors.horizontalCenter: parent.horizontalCenter
            placeholderText: input.txtHolder
            validator: input.validator
            style: HXTextFieldStyle {
                textColor: settings.value("ui.mainscreen.background.color")
            }
            onAccepted: input.activate()
        }
        HXTxtButton {
            id: activateButton
            width: 232
            height: 37
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            anchors.horizontalCenter: parent.horizontalCenter
            text: input.btnTxt
            enabled: textField.text.length > 0
            onClicked: input.activate()
        }
    }
}
