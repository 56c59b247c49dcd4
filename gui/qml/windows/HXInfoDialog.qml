import QtQuick 2.15
import "../components"

// A short message with one "Ok" button.
HXDialog {
    id: info
    property string infoText: ""

    title: productTypeHandler.productName
    width: 210
    height: 100
    panelHeight: 40

    panelContent: Text {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 8
        text: info.infoText
        font.family: fontManager.fontLightFamily
        font.pixelSize: 16
        color: settings.value("ui.report.text.color")
    }
    bodyContent: Item {
        anchors.fill: parent
        HXTxtButton {
            anchors.centerIn: parent
            width: 120
            height: 38
            text: qsTr("Ok") + application.emptyString
            onClicked: info.closeWindow()
        }
    }
}
