import QtQuick 2.15
import QtQuick.Controls 1.4
import ConfigProfile 1.0
import "../../components"
import "../../components/styles"
import "../../../js/GlobalData.js" as GData

// The antivirus settings: permanent protection, the on-demand scanner and the exclusions.
Rectangle {
    id: tab
    readonly property var cloudWaits: ["1 s", "2 s", "3 s", "4 s", "5 s", "10 s", "15 s", "20 s", "25 s", "30 s", "40 s", "50 s", "60 s"]
    // The entry showing the stored wait, -1 for none.
    property int cloudWaitEntry: -1
    property bool loading: false
    property var extensionDialog: null

    color: settings.value("ui.settings.tabview.color")

    // The entry of a stored wait in milliseconds, -1 for one the box does not offer.
    function cloudWaitIndex(milliseconds) {
        return cloudWaits.indexOf(String(milliseconds / 1000) + " s")
    }
    function cloudWaitValue(index) {
        return parseInt(cloudWaits[index]) * 1000
    }
    // "exe/com/ exe /" → ["exe", "com", "exe"]: the pieces, blank ones dropped.
    function splitExtensions(text) {
        return String(text).split("/").map(function(piece) { return piece.trim() })
                           .filter(function(piece) { return piece.length > 0 })
    }

    function update() {
        var rows = [protectionRow, archiveRow, askRow, pupRow, demandArchiveRow, demandPupRow]
        for (var i = 0; i < rows.length; ++i) {
            rows[i].update()
        }
        cloudWaitEntry = cloudWaitIndex(Number(config.getUInt64("interception.process.create.timeout")))
        cloudBox.currentIndex = cloudWaitEntry
        loading = true
        pathList.clear()
        pathList.setListElements(GData.stringList(config.getVectorString("engine.fs.path.exclusion.list")))
        extensionList.clear()
        extensionList.setListElements(GData.stringList(config.getVectorString("engine.fs.file.extension.exclusion.list")))
        loading = false
    }

    function addExtensions() {
        if (extensionDialog !== null) {
            extensionDialog.raise()
            return
        }
        var component = Qt.createComponent("qrc:/qml/windows/HXInputDialog.qml")
        extensionDialog = component.createObject(tab, {
            "title": qsTr("Exclusions") + application.emptyString,
            "contentTxt": qsTr("Exclude multiple extensions simultaneously by separating them with '/'") + application.emptyString,
            "txtHolder": qsTr("Write here extensions to exclude") + application.emptyString,
            "btnTxt": qsTr("ADD") + application.emptyString,
            "selfDestroying": true })
        extensionDialog.field.maximumLength = 253
        extensionDialog.field.objectName = "extensionInput"
        extensionDialog.Component.destruction.connect(function() { tab.extensionDialog = null })
        extensionDialog.activated.connect(function(text) {
            var pieces = tab.splitExtensions(text)
            for (var i = 0; i < pieces.length; ++i) {
                extensionList.addElement(pieces[i])
            }
            extensionDialog.closeWindow()
        })
        extensionDialog.show()
        extensionDialog.forceInputFocus()
    }

    Component.onCompleted: update()

    ScrollView {
        anchors.fill: parent
        anchors.topMargin: 25
        anchors.bottomMargin: 25
        anchors.rightMargin: 8
        horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff
        style: HXVScrollViewStyle { }
        Column {
            x: 30
            width: tab.width - 70
            spacing: 12
            Text {
                text: qsTr("Pernament protection") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 22
                color: settings.value("ui.text.info.common.color")
            }
            HXSettingsRow {
                id: protectionRow
                objectName: "protectionRow"
                width: parent.width
                text: qsTr("Activate permanent protection") + application.emptyString
                configKey: "protection.av.enable"
                onChecked: trayIcon.updateIcon()
                Connections {
                    target: protectionRow.button
                    function onReseted() { trayIcon.updateIcon() }
                }
            }
            HXSettingsRow {
                id: archiveRow
                width: parent.width
                text: qsTr("Scan compressed files") + application.emptyString
                configKey: "engine.fs.analyze.archive.content.enable"
                configProfile: ConfigProfile.PROFILE_PERMANENT_PROTECTION
            }
            HXSettingsRow {
                id: askRow
                width: parent.width
                text: qsTr("Ask before neutralizing a virus") + application.emptyString
                configKey: "adm.file.asktouser.enable"
                configProfile: ConfigProfile.PROFILE_PERMANENT_PROTECTION
            }
            HXSettingsRow {
                id: pupRow
                width: parent.width
                text: qsTr("Detect unwanted programs") + application.emptyString
                configKey: "engine.fs.detect.pup.enable"
                configProfile: ConfigProfile.PROFILE_PERMANENT_PROTECTION
            }
            Item {
                width: parent.width
                height: 35
                Text {
                    anchors.left: parent.left
                    anchors.right: cloudBox.left
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.WordWrap
                    text: qsTr("Block the execution until have cloud results, a maximum of: ") + application.emptyString
                    font.family: fontManager.fontLightFamily
                    font.pixelSize: 16
                    color: settings.value("ui.text.info.common.color")
                }
                HXComboBox {
                    id: cloudBox
                    objectName: "cloudWaitBox"
                    anchors.right: parent.right
                    width: 70
                    height: 35
                    model: tab.cloudWaits
                    // The toolkit's box picks its first entry as it completes, after the tab has
                    // read the key: a stored wait it does not offer would show as "1 s".
                    Component.onCompleted: currentIndex = tab.cloudWaitEntry
                    style: HXComboBoxStyle {
                        maxPopupHeight: 200
                        leftPading: 4
                        rightPading: 2
                        font: Qt.font({ family: fontManager.fontRegularFamily, pixelSize: 13 })
                    }
                    onActivated: function(index) {
                        config.setUInt64("interception.process.create.timeout", tab.cloudWaitValue(index))
                    }
                }
            }
            Text {
                text: qsTr("SCANNER UNDER DEMAND") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 22
                color: settings.value("ui.text.info.common.color")
            }
            HXSettingsRow {
                id: demandArchiveRow
                width: parent.width
                text: qsTr("Scan compressed files") + application.emptyString
                configKey: "engine.fs.analyze.archive.content.enable"
                configProfile: ConfigProfile.PROFILE_ON_DEMAND
            }
            HXSettingsRow {
                id: demandPupRow
                width: parent.width
                text: qsTr("Detect unwanted programs") + application.emptyString
                configKey: "engine.fs.detect.pup.enable"
                configProfile: ConfigProfile.PROFILE_ON_DEMAND
            }
            Text {
                text: qsTr("EXCLUSIONS") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 22
                color: settings.value("ui.text.info.common.color")
            }
            Text {
                text: qsTr("Files and folders") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 16
                color: settings.value("ui.text.info.common.color")
            }
            HXListEdit {
                id: pathList
                objectName: "pathExclusions"
                width: 520
                height: 210
                onAddClicked: appWindow.openFileDialog(qsTr("Exclusions") + application.emptyString,
                                                       qsTr("Select files and folders to be excluded") + application.emptyString,
                                                       qsTr("ADD") + application.emptyString,
                                                       function(paths) {
                                                           for (var i = 0; i < paths.length; ++i) {
                                                               pathList.addElement(paths[i])
                                                           }
                                                           pathList.currentIndex = pathList.count - 1
                                                       })
                onListChanged: {
                    if (!tab.loading) {
                        config.setVectorString("engine.fs.path.exclusion.list", contentList)
                    }
                }
            }
            Text {
                text: qsTr("Extensions") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 16
                color: settings.value("ui.text.info.common.color")
            }
            HXListEdit {
                id: extensionList
                objectName: "extensionExclusions"
                width: 520
                height: 210
                onAddClicked: tab.addExtensions()
                onListChanged: {
                    if (!tab.loading) {
                        config.setVectorString("engine.fs.file.extension.exclusion.list", contentList)
                    }
                }
            }
        }
    }
}
