import QtQuick 2.15
import FontManager 1.0

// Shown once after installation while the product checks itself; the application closes it
// when the service connects or when the time-out of the look settings runs out.
Rectangle {
    id: firstStart
    width: Number(settings.value("ui.mainscreen.width"))
    height: Number(settings.value("ui.mainscreen.height"))
    color: settings.value("ui.mainscreen.background.color")

    FontManager {
        id: fontManager
    }

    Image {
        y: 55
        anchors.horizontalCenter: parent.horizontalCenter
        source: settings.value("ui.window.tivor.logo")
        width: Number(settings.value("ui.first.startup.screen.logo.width"))
        fillMode: Image.PreserveAspectFit
        sourceSize.width: width
        height: Number(settings.value("ui.first.startup.screen.logo.height"))
        sourceSize.height: height
        opacity: 0.9
    }
    Text {
        y: 150
        width: parent.width * 0.8
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: qsTr("STARTING FOR THE FIRST TIME AFTER INSTALLATION") + application.emptyString
        font: fontManager.getQMLFont("titular1L")
        color: fontManager.getTextColor("titular1L")
    }
    Text {
        y: 220
        width: parent.width * 0.75
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        lineHeight: 1.25
        text: qsTr("%1 has just been installed and needs some time to check that everything is working properly and your computer is secure.")
              .arg(productTypeHandler.productName) + application.emptyString
        font: fontManager.getQMLFont("subtitular1")
        color: fontManager.getTextColor("subtitular1")
    }
    AnimatedImage {
        y: 335
        anchors.horizontalCenter: parent.horizontalCenter
        width: 1.25 * Number(settings.value("ui.window.activate.license.updating.size"))
        height: width
        source: settings.value("ui.window.activate.license.updating.source")
        playing: true
    }
    Text {
        y: 525
        width: parent.width * 0.85
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: qsTr("This may take a few minutes and will only occur once.") + application.emptyString
        font: fontManager.getQMLFont("subtitular1")
        color: fontManager.getTextColor("subtitular1")
    }

    Timer {
        interval: 1000 * Number(settings.value("ui.first.startup.screen.timeout.seconds"))
        running: true
        repeat: false
        onTriggered: application.firstStartupDone()
    }
}
