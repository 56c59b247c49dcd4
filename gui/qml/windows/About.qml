import QtQuick 2.15
import "../components"
import "../../js/GlobalData.js" as GData

// The product, its version and build, the copyright line and the legal notice.
HXWindow {
    id: about
    width: Number(settings.value("ui.window.about.width"))
    height: Number(settings.value("ui.window.about.height"))
    color: settings.value("ui.screens.finderscan.background.color")
    title: qsTr("About %1").arg(productTypeHandler.productName) + application.emptyString
    selfDestroying: true

    HXImage {
        id: icon
        y: 25
        anchors.horizontalCenter: parent.horizontalCenter
        width: Number(settings.value("ui.window.about.icon.width"))
        height: Number(settings.value("ui.window.about.icon.height"))
        source: settings.value("ui.window.about.icon.source")
    }

    Column {
        y: 115
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 15
        anchors.rightMargin: 15
        spacing: 4
        HXLabel {
            width: parent.width
            text: productTypeHandler.productName
            font.pixelSize: 20
        }
        HXLabel {
            objectName: "version"
            width: parent.width
            text: qsTr("Version: %1").arg(GData.displayVersion(config.getString("product.version")))
                  + application.emptyString
            font.pixelSize: 13
        }
        HXLabel {
            width: parent.width
            text: qsTr("Build version: %1").arg(config.getString("product.build.version")) + application.emptyString
            font.pixelSize: 13
        }
        HXLabel {
            objectName: "copyright"
            width: parent.width
            text: String(settings.value("app.product.copyright")).arg(new Date().getFullYear())
            font.pixelSize: 13
        }
        Item {
            width: parent.width
            height: 65
            HXLabel {
                width: parent.width
                anchors.bottom: parent.bottom
                wrapMode: Text.WordWrap
                font.pixelSize: 10
                text: qsTr("This program is protected by copyright law. Unauthorised reproduction or distribution of this program, or any part of it, is punishable by law.")
                      + application.emptyString
            }
        }
    }

    HXTxtButton {
        width: 232
        height: 37
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 15
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("Close") + application.emptyString
        onClicked: about.closeWindow()
    }
}
