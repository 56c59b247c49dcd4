import QtQuick 2.15
import HXISOConverter 1.0
import ".."
import "../../../js/GlobalData.js" as GData

// When the signatures were last updated: day with its ordinal, month and year.
HXTile {
    id: updateTile
    property bool updated: false
    property int day: 0
    property string month: ""
    property int year: 0

    hoveredOpacity: 1
    background.color: settings.value("ui.tiles.updateTile.color")

    ISOConverter {
        id: converter
    }

    function update() {
        var stamp = config.getDateTime("update.lastupdate.datetime")
        // What the back-end gives for a stored 0: never updated.
        if (stamp === undefined || stamp === null || isNaN(stamp.getTime())
                || stamp.getTime() === Date.UTC(1582, 9, 15, 0, 0, 0)) {
            console.warn("Got LastUpdated: " + stamp)
            updated = false
            return
        }
        var language = Qt.locale(converter.toISO_639_1(config.getString("product.language")))
        updated = true
        day = stamp.getDate()
        month = converter.getLocalizedMonthString(language, stamp).toUpperCase()
        year = stamp.getFullYear()
    }

    Component.onCompleted: update()
    Connections {
        target: application
        function onServiceConnected() { updateTile.update() }
    }
    Connections {
        target: notification
        function onUpdatedNotify(result) {
            if (!result) {
                console.warn("Last update failed.")
            }
            updateTile.update()
        }
    }

    HXImage {
        id: icon
        x: 35
        anchors.verticalCenter: parent.verticalCenter
        width: Number(settings.value("ui.tiles.updateTile.icon.width"))
        height: Number(settings.value("ui.tiles.updateTile.icon.height"))
        source: settings.value("ui.tiles.updateTile.icon.source")
        color: settings.value("ui.buttons.background.color")
    }
    Column {
        anchors.left: icon.right
        anchors.leftMargin: 25
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            width: 200
            text: qsTr("LAST UPDATE") + application.emptyString
            wrapMode: Text.WordWrap
            font.family: fontManager.fontLightFamily
            font.pixelSize: 20
            color: settings.value("ui.tiles.text.color")
        }
        Text {
            visible: !updateTile.updated
            text: qsTr("Not updated yet") + application.emptyString
            font.family: fontManager.fontLightFamily
            font.pixelSize: 26
            color: settings.value("ui.tiles.text.color")
        }
        Row {
            visible: updateTile.updated
            spacing: 2
            Text {
                text: String(updateTile.day)
                font.family: fontManager.fontLightFamily
                font.pixelSize: 44
                color: settings.value("ui.tiles.text.color")
            }
            Text {
                text: GData.daySuffix(updateTile.day)
                font.family: fontManager.fontLightFamily
                font.pixelSize: 14
                color: settings.value("ui.tiles.text.color")
            }
        }
        Text {
            visible: updateTile.updated
            text: updateTile.month
            font.family: fontManager.fontLightFamily
            font.pixelSize: 22
            color: settings.value("ui.tiles.text.color")
        }
        Text {
            visible: updateTile.updated
            text: String(updateTile.year)
            font.family: fontManager.fontRegularFamily
            font.pixelSize: 26
            color: settings.value("ui.tiles.text.color")
        }
    }
}
