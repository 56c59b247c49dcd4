import QtQuick 2.15
import HXISOConverter 1.0
import "styles"

// "Automatic" and the VPN's countries; choosing one reports its value ("any" or a code).
HXComboBox {
    id: countries
    property string currentValue: "any"
    property bool currentCountryAvailable: true
    readonly property string worldIcon: settings.value("ui.icon.world.source")
    // The icon the closed box shows: the current entry's, in the entry's colour ("" for none).
    property string shownIcon: ""
    property string shownIconColor: ""
    signal activatedCountry(string value)

    function rebuild() {
        entries.clear()
        entries.append({ "value": "any", "text": qsTr("Automatic") + application.emptyString,
                         "icon": worldIcon, "iconColor": settings.value("ui.text.info.common.color") })
        var codes = vpn.countries
        for (var i = 0; i < codes.length; ++i) {
            entries.append({ "value": codes[i], "text": converter.getCountryName(codes[i]),
                             "icon": settings.value("ui.icons.flags.path") + codes[i].toUpperCase() + ".png",
                             "iconColor": "" })
        }
        currentIndex = indexOfValue(currentValue)
        showCurrent()
    }
    // The entries change under an unchanged index too, so this is not left to a binding.
    function showCurrent() {
        var entry = currentIndex >= 0 && currentIndex < entries.count ? entries.get(currentIndex) : null
        shownIcon = entry === null ? "" : entry.icon
        shownIconColor = entry === null ? "" : entry.iconColor
    }
    function indexOfValue(value) {
        for (var i = 0; i < entries.count; ++i) {
            if (entries.get(i).value === value) {
                return i
            }
        }
        return -1
    }

    width: 220
    height: 40
    textRole: "text"
    model: ListModel { id: entries }
    style: HXCountriesComboBoxStyle { }
    onCurrentValueChanged: currentIndex = indexOfValue(currentValue)
    onCurrentIndexChanged: showCurrent()
    Component.onCompleted: rebuild()
    // The owner hears of the choice first: a screen whose currentValue is bound to its own
    // country follows through that binding, which an assignment here would break, so that the
    // box would no longer show the country the screen later takes from the service.
    onActivated: function(index) {
        var value = entries.get(index).value
        activatedCountry(value)
        if (currentValue !== value) {
            currentValue = value
        }
    }

    Connections {
        target: vpn
        function onRealStateChanged() { countries.rebuild() }
        function onCountriesUpdated() { countries.rebuild() }
    }
    ISOConverter {
        id: converter
    }
}
