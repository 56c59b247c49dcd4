import QtQuick 2.15
import "../../components"
import "../../../js/GlobalData.js" as GData

// The VPN's start-up connection and its country.
Rectangle {
    id: tab
    color: settings.value("ui.settings.tabview.color")

    Connections {
        target: application
        function onServiceConnected() { autoRow.update() }
    }

    Column {
        x: 30
        y: 25
        spacing: 20
        Text {
            text: qsTr("VPN") + application.emptyString
            font.family: fontManager.fontLightFamily
            font.pixelSize: 22
            color: settings.value("ui.text.info.common.color")
        }
        HXSettingsRow {
            id: autoRow
            objectName: "vpnAutoconnectRow"
            width: tab.width - 60
            text: qsTr("Enable VPN after restarting my %1").arg(GData.platformName(Qt.platform.os)) + application.emptyString
            configKey: "module.vpn.autoconnect.enabled"
        }
    }
    Column {
        x: 30
        y: 150
        spacing: 12
        Text {
            text: qsTr("SELECT THE COUNTRY") + application.emptyString
            font.family: fontManager.fontLightFamily
            font.pixelSize: 20
            color: settings.value("ui.text.info.common.color")
        }
        HXCountriesComboBox {
            objectName: "vpnCountryBox"
            currentValue: config.getString("module.vpn.autoconnect.country")
            onActivatedCountry: function(value) {
                console.log("Set vpn autoconnect country: " + value)
                config.setString("module.vpn.autoconnect.country", value)
            }
        }
    }
}
