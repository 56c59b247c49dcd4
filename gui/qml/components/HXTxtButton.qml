import QtQuick 2.15
import "styles"

// A text button; it clicks on release inside it and takes tab focus.
FocusScope {
    id: txtButton
    property string text: ""
    property QtObject action: null
    property Component style: defaultStyle
    readonly property bool hovered: area.containsMouse
    readonly property bool pressed: area.pressed
    readonly property string shownText: action !== null && action.text !== undefined ? action.text : text
    readonly property alias content: styleLoader.item

    signal clicked()

    activeFocusOnTab: true
    implicitWidth: styleLoader.item ? styleLoader.item.implicitWidth : 100
    implicitHeight: styleLoader.item ? Math.max(25, styleLoader.item.implicitHeight) : 25
    opacity: enabled ? Number(settings.value("ui.textbutton.enabled.opacity"))
                     : Number(settings.value("ui.general.controls.disabled.opacity"))

    function click() {
        if (action !== null && action.trigger !== undefined) {
            action.trigger()
        }
        clicked()
    }

    Component {
        id: defaultStyle
        HXTxtButtonStyle { }
    }

    Loader {
        id: styleLoader
        anchors.fill: parent
        property Item control: txtButton
        sourceComponent: txtButton.style
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: txtButton.enabled
        onClicked: txtButton.click()
    }

    Keys.onSpacePressed: {
        if (enabled) {
            click()
        }
    }
    Keys.onReturnPressed: {
        if (enabled) {
            click()
        }
    }
}
