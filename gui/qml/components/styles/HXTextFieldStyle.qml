import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// The look of text fields: a rounded light box with dark text.
TextFieldStyle {
    textColor: settings.value("ui.text.info.dark.color")
    placeholderTextColor: settings.value("ui.text.info.dark.color")
    selectionColor: Qt.lighter(settings.value("ui.text.info.dark.color"), 1.3)
    selectedTextColor: settings.value("ui.text.info.common.color")
    font: Qt.font({ family: fontManager.fontLightFamily, pixelSize: 18 })
    background: Rectangle {
        radius: 5
        color: "white"
        opacity: control.enabled ? Number(settings.value("ui.general.controls.enabled.opacity"))
                                 : Number(settings.value("ui.general.controls.disabled.opacity"))
    }
}
