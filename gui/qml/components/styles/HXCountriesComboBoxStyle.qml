import QtQuick 2.15
import ".."

// The country box's look: the current entry's icon (a flag, or the world for "Automatic") before
// its text, and no label at all while the box has no country to offer.
HXComboBoxStyle {
    id: countriesStyle

    label: Item {
        visible: control.currentCountryAvailable
        HXImage {
            id: icon
            objectName: control.shownIcon === control.worldIcon ? "countryBoxWorldIcon" : "countryBoxFlag"
            x: countriesStyle.leftPading
            width: 28
            height: 28
            anchors.verticalCenter: parent.verticalCenter
            visible: control.shownIcon !== ""
            source: control.shownIcon
            color: control.shownIconColor
        }
        Loader {
            anchors.left: icon.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            sourceComponent: countriesStyle.entryText
        }
    }
}
