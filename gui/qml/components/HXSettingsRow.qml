import QtQuick 2.15
import ConfigProfile 1.0

// A label and a switch; bound to a configuration key, the switch shows the key's value and a
// move writes it, springing back half a second later when the write was refused.
Item {
    id: row
    property alias text: label.text
    property alias font: label.font
    property alias label: label
    property alias button: toggle
    property string configKey: ""
    property int configProfile: ConfigProfile.PROFILE_DEFAULT
    property bool btnChecked: update()
    signal checked(bool value)

    function update() {
        if (configKey === "") {
            return toggle.on
        }
        var value = config.getBool(configKey, configProfile)
        toggle.state = value ? "on" : "off"
        return value
    }

    function written(value) {
        if (configKey !== "") {
            toggle.reset(config.setBool(configKey, value, configProfile))
        }
        checked(value)
    }

    implicitHeight: Math.max(label.implicitHeight, toggle.height)
    width: 520

    Text {
        id: label
        anchors.left: parent.left
        anchors.right: toggle.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        wrapMode: Text.WordWrap
        font.family: fontManager.fontLightFamily
        font.pixelSize: 16
        color: settings.value("ui.text.info.common.color")
    }
    HXSwitchButton {
        id: toggle
        objectName: row.objectName === "" ? "" : row.objectName + "Switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        // The first position is set, not animated; a move replaces it.
        state: row.btnChecked ? "on" : "off"
        onChecked: row.written(true)
        onUnchecked: row.written(false)
    }
}
