import QtQuick 2.15

// A check box of two images tinted with `chbColor`, and its text.
FocusScope {
    id: checkBox
    property bool checked: false
    property string text: ""
    property string chbColor: settings.value("ui.text.info.common.color")
    property font chbFont: Qt.font({ family: fontManager.fontLightFamily, pixelSize: 16 })
    property int indicatorHeight: 24
    signal clicked()

    activeFocusOnTab: true
    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(indicatorHeight, label.implicitHeight)
    opacity: enabled ? 1 : 1 / 3

    function toggle() {
        checked = !checked
        clicked()
    }

    Row {
        id: row
        spacing: 8
        anchors.verticalCenter: parent.verticalCenter
        HXImage {
            width: Math.round(checkBox.indicatorHeight * 1.14)
            height: checkBox.indicatorHeight
            source: checkBox.checked ? settings.value("ui.checkbox.checked.source")
                                     : settings.value("ui.checkbox.unchecked.source")
            color: checkBox.chbColor
        }
        Text {
            id: label
            text: checkBox.text
            font: checkBox.chbFont
            color: checkBox.chbColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: checkBox.enabled
        onClicked: checkBox.toggle()
    }
    Keys.onSpacePressed: toggle()
}
