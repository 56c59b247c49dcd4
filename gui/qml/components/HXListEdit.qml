import QtQuick 2.15

// A list of texts the user adds to and deletes from; `contentList` holds the entries.
Item {
    id: listEdit
    property var contentList: []
    property bool hasAddBtn: true
    property bool hasIcon: false
    property url iconSource: settings.value("ui.icon.world.source")
    property string highlightColor: settings.value("ui.buttons.background.color")
    property int selectionMode: listEdit.extendedSelection
    property bool doubleClickedEnabled: false
    property Component listDelegate: defaultDelegate
    property var selected: []
    readonly property int singleSelection: 1
    readonly property int extendedSelection: 2
    readonly property int multiSelection: 3
    property alias count: listModel.count
    property alias currentIndex: list.currentIndex

    signal listChanged()
    signal addClicked()
    signal deleteClicked()
    signal doubleClicked(int index)

    function addElement(text) {
        var entry = String(text).trim()
        if (entry.length === 0) {
            return
        }
        entry = entry.replace(/\r\n|\r|\n/g, ",")
        if (contentList.indexOf(entry) !== -1) {
            return
        }
        var entries = contentList.slice()
        entries.push(entry)
        contentList = entries
        listModel.append({ "text": entry })
        listChanged()
    }

    function setListElements(elements) {
        for (var i = 0; i < elements.length; ++i) {
            addElement(elements[i])
        }
    }

    function clear() {
        listModel.clear()
        contentList = []
        selected = []
    }

    function updateIndex() {
        list.currentIndex = listModel.count - 1
    }

    function isSelected(index) {
        return selected.indexOf(index) !== -1
    }

    function select(index, ctrl) {
        var now = selected.slice()
        var at = now.indexOf(index)
        if (selectionMode === multiSelection || (selectionMode === extendedSelection && ctrl)) {
            if (at === -1) {
                now.push(index)
            } else {
                now.splice(at, 1)
            }
        } else {
            now = at === -1 ? [index] : []
        }
        selected = now
    }

    function deleteElements() {
        var doomed = selected.slice().sort(function(a, b) { return b - a })
        var entries = contentList.slice()
        for (var i = 0; i < doomed.length; ++i) {
            var text = listModel.get(doomed[i]).text
            listModel.remove(doomed[i])
            var at = entries.indexOf(text)
            if (at !== -1) {
                entries.splice(at, 1)
            }
        }
        selected = []
        contentList = entries
        listChanged()
    }

    ListModel {
        id: listModel
    }

    Component {
        id: defaultDelegate
        Item {
            width: list.width
            height: 32
            Rectangle {
                anchors.fill: parent
                radius: 5
                color: listEdit.highlightColor
                opacity: 0.6
                visible: listEdit.isSelected(index)
            }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 6
                spacing: 6
                HXImage {
                    visible: listEdit.hasIcon
                    width: 25
                    height: 25
                    source: listEdit.iconSource
                    color: settings.value("ui.text.info.common.color")
                }
                Text {
                    width: list.width - 50
                    text: model.text
                    elide: Text.ElideMiddle
                    font.family: fontManager.fontRegularFamily
                    font.pixelSize: 18
                    color: settings.value("ui.text.info.common.color")
                }
            }
            MouseArea {
                anchors.fill: parent
                onPressed: listEdit.select(index, (mouse.modifiers & Qt.ControlModifier) !== 0)
                onDoubleClicked: {
                    if (listEdit.doubleClickedEnabled) {
                        listEdit.doubleClicked(index)
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: "black"
        opacity: 0.4
    }

    ListView {
        id: list
        anchors.fill: parent
        anchors.margins: 2
        anchors.bottomMargin: Number(settings.value("ui.listedit.buttonarea.height"))
                              + Number(settings.value("ui.listedit.separator.height")) + 2
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: listModel
        delegate: listEdit.listDelegate
    }
    HXScrollBar {
        flickable: list
        handleOpacity: 0.5
        anchors.right: list.right
        anchors.top: list.top
        anchors.bottom: list.bottom
    }
    Rectangle {
        id: separator
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttonArea.top
        height: Number(settings.value("ui.listedit.separator.height"))
        color: settings.value("ui.text.info.common.color")
        opacity: 0.5
    }
    Row {
        id: buttonArea
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        height: Number(settings.value("ui.listedit.buttonarea.height"))
        Item {
            visible: listEdit.hasAddBtn
            width: buttonArea.height
            height: buttonArea.height
            Text {
                anchors.centerIn: parent
                text: "+"
                color: settings.value("ui.text.info.common.color")
                font.pixelSize: 20
            }
            MouseArea {
                objectName: listEdit.objectName.length > 0 ? listEdit.objectName + "Add" : ""
                anchors.fill: parent
                onClicked: listEdit.addClicked()
            }
        }
        Rectangle {
            visible: listEdit.hasAddBtn
            width: 1
            height: buttonArea.height
            color: settings.value("ui.text.info.common.color")
            opacity: 0.5
        }
        Item {
            width: buttonArea.height
            height: buttonArea.height
            enabled: listEdit.selected.length > 0
            opacity: enabled ? 1 : 0.4
            Text {
                anchors.centerIn: parent
                text: "\u2212"
                color: settings.value("ui.text.info.common.color")
                font.pixelSize: 20
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    listEdit.deleteClicked()
                    listEdit.deleteElements()
                }
            }
        }
        Rectangle {
            width: 1
            height: buttonArea.height
            color: settings.value("ui.text.info.common.color")
            opacity: 0.5
        }
    }
}
