import QtQuick 2.15

// One entry of an HXMenu, or a separator line.
QtObject {
    property string text: ""
    property bool visible: true
    property bool enabled: true
    property bool separator: false
    property url iconSource: ""
    property string iconColor: ""
    signal triggered()
}
