import QtQuick 2.15
import "../../components"

// The files, folders and extensions the scheduled scan leaves out.
Column {
    // The scheduled-scan window whose task the tab edits.
    property var scheduledScan: null
    anchors.fill: parent
    anchors.margins: 7
    spacing: 8
    Text {
        text: qsTr("Files and folders") + application.emptyString
        font.family: fontManager.fontLightFamily
        font.pixelSize: 14
        color: settings.value("ui.text.info.common.color")
    }
    HXListEdit {
        id: excludedPaths
        objectName: "excludedPaths"
        width: 526
        height: 100
        onAddClicked: scheduledScan.pickPaths(qsTr("Exclusions") + application.emptyString,
                                          qsTr("Select files and folders to be excluded") + application.emptyString,
                                          excludedPaths)
        Component.onCompleted: setListElements(scheduledScan.exclusions)
        onListChanged: scheduledScan.exclusions = contentList.slice()
    }
    Text {
        text: qsTr("Extensions") + application.emptyString
        font.family: fontManager.fontLightFamily
        font.pixelSize: 14
        color: settings.value("ui.text.info.common.color")
    }
    HXListEdit {
        objectName: "excludedExtensions"
        width: 526
        height: 110
        Component.onCompleted: setListElements(scheduledScan.extensions)
        onListChanged: scheduledScan.extensions = contentList.slice()
    }
}
