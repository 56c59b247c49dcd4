import QtQuick 2.15
import QtQuick.Controls 1.4
import FileSystemModels 1.0
import "../windows"

// Picks files and folders from the whole machine. The action button leaves in `listPaths` the
// picked entries that lie inside no other picked folder and emits `accepted`.
HXDialog {
    id: fileDialog
    property string contentTxt: ""
    property font contentFont: Qt.font({ family: fontManager.fontLightFamily, pixelSize: 18 })
    property string btnTxt: ""
    property var listPaths: []
    readonly property alias tree: treeView
    signal accepted()

    width: Number(settings.value("ui.window.filedialog.width"))
    height: Number(settings.value("ui.window.filedialog.height"))
    selfDestroying: true

    function accept() {
        var kept = fileModel.filterSelectedIndexes(treeView.selection.selectedIndexes)
        var paths = listPaths.slice()
        for (var i = 0; i < kept.length; ++i) {
            paths.push(fileModel.filePath(kept[i]))
        }
        listPaths = paths
        accepted()
    }

    FileSystemModel {
        id: fileModel
    }

    panelContent: Column {
        anchors.fill: parent
        anchors.topMargin: 5
        anchors.leftMargin: 22
        anchors.rightMargin: 22
        Image {
            source: settings.value("ui.window.tivor.logo")
            width: Number(settings.value("ui.window.filedialog.logo.width"))
            height: Number(settings.value("ui.window.filedialog.logo.height"))
            sourceSize.width: width
            sourceSize.height: height
            fillMode: Image.PreserveAspectFit
            horizontalAlignment: Image.AlignLeft
        }
        Text {
            width: parent.width
            text: fileDialog.contentTxt
            font: fileDialog.contentFont
            wrapMode: Text.WordWrap
            lineHeight: 0.8
            color: settings.value("ui.window.filedialog.panel.info.color")
        }
    }
    bodyContent: Item {
        anchors.fill: parent
        anchors.margins: 10
        Rectangle {
            id: treeBox
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: buttons.top
            anchors.bottomMargin: 10
            radius: 5
            color: settings.value("ui.window.filedialog.data.background.color")
            opacity: Number(settings.value("ui.general.controls.enabled.opacity"))
        }
        HXTreeView {
            id: treeView
            objectName: "fileTree"
            anchors.fill: treeBox
            anchors.margins: 4
            frameVisible: false
            model: fileModel
            focus: true
            KeyNavigation.tab: actionButton.enabled ? actionButton : cancelButton
            onClicked: resizeColumnsToContents()
            onExpanded: resizeColumnsToContents()
            onCollapsed: resizeColumnsToContents()
            onDoubleClicked: function(index) {
                if (isExpanded(index)) {
                    collapse(index)
                } else {
                    expand(index)
                }
            }
        }
        Row {
            id: buttons
            spacing: 20
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            HXTxtButton {
                id: actionButton
                objectName: "fileDialogAction"
                width: 150
                height: 35
                text: fileDialog.btnTxt
                enabled: treeView.selection.hasSelection
                KeyNavigation.tab: cancelButton
                onClicked: fileDialog.accept()
            }
            HXTxtButton {
                id: cancelButton
                objectName: "fileDialogCancel"
                width: 150
                height: 35
                text: qsTr("CANCEL") + application.emptyString
                KeyNavigation.tab: treeView
                onClicked: fileDialog.closeWindow()
            }
        }
    }
}
