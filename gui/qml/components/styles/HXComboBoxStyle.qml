import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import ".."

// The look of combo boxes: a rounded box, the text elided at the right, an arrow image, and a
// drop-down of bordered entries.
ComboBoxStyle {
    id: comboStyle
    property font font: Qt.font({ family: fontManager.fontRegularFamily, pixelSize: 16 })
    property string textColor: settings.value("ui.text.info.dark.color")
    property string arrowColor: settings.value("ui.text.info.dark.color")
    property string selectionColor: "#359aff"
    property string selectedTextColor: settings.value("ui.text.info.common.color")
    property real boxOpacity: control.enabled ? Number(settings.value("ui.general.controls.enabled.opacity"))
                                              : Number(settings.value("ui.general.controls.disabled.opacity"))
    property real selectedOpacity: 0.5
    property int maxPopupHeight: 400
    property int leftPading: 8
    property int rightPading: 8

    background: Item {
        implicitWidth: 200
        implicitHeight: 38
        Rectangle {
            anchors.fill: parent
            radius: 3
            color: "white"
            opacity: comboStyle.boxOpacity
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: 3
            color: comboStyle.selectionColor
            opacity: comboStyle.selectedOpacity
            visible: control.activeFocus
        }
        HXImage {
            width: 19
            height: 9
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            source: settings.value("ui.combobox.arrow.source")
            color: comboStyle.arrowColor
        }
    }
    // The current entry's text; a style that puts more in the label places this beside it.
    property Component entryText: Text {
        text: control.currentText
        font: comboStyle.font
        color: control.activeFocus ? comboStyle.selectedTextColor : comboStyle.textColor
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        leftPadding: comboStyle.leftPading
        rightPadding: comboStyle.rightPading + 19
    }
    label: entryText
}
