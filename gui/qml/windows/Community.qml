import QtQuick 2.15
import "../components"
import TivorURLRedirector 1.0

// Where to follow and recommend the product; kept hidden by the root until asked for.
HXWindow {
    id: community
    readonly property int year: new Date().getFullYear()
    readonly property string productName: settings.value("app.product.name")
    readonly property string companyRowTitle: settings.value("ui.screens.community.company.title")
    readonly property string companyRowText: settings.value("ui.screens.community.company.text")
    readonly property string companyRowLink: settings.value("ui.screens.community.company.link")

    color: settings.value("ui.screens.finderscan.background.color")
    title: productTypeHandler.productName

    TivorURLRedirector {
        id: linkBuilder
    }

    component SocialButton: HXImgButton {
        property string prefix: ""
        property string linkKey: ""
        width: 40
        height: 40
        contentColor: ""
        opacityNormal: buttonPressed ? Number(settings.value(prefix + ".opacity.down"))
                                     : Number(settings.value(prefix + ".opacity.normal"))
        opacityHovered: buttonPressed ? Number(settings.value(prefix + ".opacity.down"))
                                      : Number(settings.value(prefix + ".opacity.hovered"))
        onClicked: linkBuilder.redirectTo(linkKey)
    }

    Column {
        anchors.fill: parent
        anchors.topMargin: 15
        anchors.bottomMargin: 20
        anchors.leftMargin: 22
        anchors.rightMargin: 22
        spacing: 15

        Column {
            spacing: 6
            HXLabel {
                text: qsTr("PROTECT YOUR FAMILY") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 16
            }
            HXLabel {
                id: firstText
                text: qsTr("Let them know about %1 %2.").arg(community.productName).arg(community.year)
                      + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 12
            }
            Row {
                spacing: 10
                SocialButton {
                    source: settings.value("ui.screens.community.facebook.logo")
                    prefix: "ui.statusbar.facebook"
                    linkKey: "FacebookCommunity"
                }
                SocialButton {
                    source: settings.value("ui.screens.community.twitter.logo")
                    prefix: "ui.statusbar.twitter"
                    linkKey: "TwitterCommunity"
                }
            }
        }

        // The maker's product for companies; hidden while the look settings name none.
        Column {
            visible: community.companyRowTitle !== "" && community.companyRowText !== ""
            spacing: 6
            HXLabel {
                text: community.companyRowTitle
                font.family: fontManager.fontLightFamily
                font.pixelSize: 16
            }
            HXLabel {
                width: Math.max(firstText.width, 1)
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
                text: community.companyRowText.indexOf("%1") !== -1
                      ? community.companyRowText.arg(settings.value("app.company.name")) : community.companyRowText
                font.family: fontManager.fontLightFamily
                font.pixelSize: 12
            }
            HXTxtButton {
                width: 153
                height: 30
                text: qsTr("MORE INFO") + application.emptyString
                onClicked: linkBuilder.redirectTo(community.companyRowLink)
            }
        }

        Column {
            spacing: 6
            HXLabel {
                text: qsTr("FOLLOW US ON") + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 16
            }
            HXLabel {
                width: Math.max(firstText.width, 1)
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
                text: qsTr("Twitter, Facebook, or the official blog of %1 %2.").arg(community.productName)
                      .arg(community.year) + application.emptyString
                font.family: fontManager.fontLightFamily
                font.pixelSize: 12
            }
            Row {
                spacing: 10
                SocialButton {
                    source: settings.value("ui.screens.community.facebook.logo")
                    prefix: "ui.statusbar.facebook"
                    linkKey: "FacebookRetail"
                }
                SocialButton {
                    source: settings.value("ui.screens.community.twitter.logo")
                    prefix: "ui.statusbar.twitter"
                    linkKey: "TwitterRetail"
                }
                SocialButton {
                    source: settings.value("ui.screens.community.mediacenter.logo")
                    prefix: "ui.statusbar.mediacenter"
                    linkKey: "BlogRetail"
                }
            }
        }
    }
}
