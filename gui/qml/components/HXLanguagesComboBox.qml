import QtQuick 2.15
import HXISOConverter 1.0

// The interface languages with their flags; choosing one reports its code.
HXComboBox {
    id: languages
    property string currentCode: ""
    signal changeActiveLanguage(string code)

    function rebuild() {
        entries.clear()
        var codes = converter.getISO_639_2CodesList()
        for (var i = 0; i < codes.length; ++i) {
            entries.append({ "value": codes[i], "text": converter.getLanguageName(codes[i]),
                             "icon": settings.value("ui.icons.flags.path") + converter.getCountryFlag(codes[i]) + ".png" })
        }
        currentIndex = indexOfCode(currentCode)
    }
    function indexOfCode(code) {
        for (var i = 0; i < entries.count; ++i) {
            if (entries.get(i).value === code) {
                return i
            }
        }
        return -1
    }

    textRole: "text"
    model: ListModel { id: entries }
    onCurrentCodeChanged: currentIndex = indexOfCode(currentCode)
    Component.onCompleted: rebuild()
    onActivated: function(index) {
        currentCode = entries.get(index).value
        changeActiveLanguage(currentCode)
    }

    ISOConverter {
        id: converter
    }
}
