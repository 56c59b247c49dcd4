import QtQuick 2.15
import "../../components"

// Web protection's switch.
Rectangle {
    id: tab
    color: settings.value("ui.settings.tabview.color")

    function update() {
        safeRow.update()
    }

    Column {
        x: 30
        y: 25
        spacing: 20
        Text {
            text: qsTr("SAFE BROWSING") + application.emptyString
            font.family: fontManager.fontLightFamily
            font.pixelSize: 22
            color: settings.value("ui.text.info.common.color")
        }
        HXSettingsRow {
            id: safeRow
            objectName: "safeBrowsingRow"
            width: tab.width - 60
            text: qsTr("Activate safe browsing") + application.emptyString
            configKey: "protection.url.malware.enable"
        }
    }
}
