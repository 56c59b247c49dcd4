import QtQuick 2.15
import HXISOConverter 1.0

// "Automatic" and the VPN's countries; choosing one reports its value ("any" or a code).
HXComboBox {
    id: countries
    property string currentValue: "any"
    property bool currentCountryAvailable: true
    signal activatedCountry(string value)

    function rebuild() {
        entries.clear()
        entries.append({ "value": "any", "text": qsTr("Automatic") + application.emptyString })
        var codes = vpn.countries
        for (var i = 0; i < codes.length; ++i) {
            entries.append({ "value": codes[i], "text": converter.getCountryName(codes[i]) })
        }
        currentIndex = indexOfValue(currentValue)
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
    onCurrentValueChanged: currentIndex = indexOfValue(currentValue)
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
