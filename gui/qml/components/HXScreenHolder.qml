import QtQuick 2.15
import "../../js/GlobalData.js" as GData

// Shows one screen at a time and slides between them; the swipe bar and the edge arrows move
// to the neighbouring screen.
Item {
    id: holder
    property var screens: []
    property int currentIndex: 0
    property int screenNumber: 0
    property int margin: 23
    property int topMargin: 43
    property int swipeButtonMargin: 2
    property int animationDuration: 150
    readonly property bool isNextExist: currentIndex + 1 < screenNumber
    readonly property bool isPrevExist: currentIndex !== 0
    property alias content: mainLoader.source
    readonly property alias view: mainLoader
    readonly property bool transitionRunning: forward.running || backward.running
    property int previousIndex: 0
    signal screenChanged(int screenIndex)

    function addScreen(title, path, buttonType) {
        var list = screens.slice()
        list.push({ "title": title, "path": path })
        screens = list
        swipeBar.addButton(buttonType)
        screenNumber = list.length
    }

    function goToScreen(title) {
        for (var i = 0; i < screens.length; ++i) {
            if (screens[i].title === title) {
                screenChanged(i)
                return
            }
        }
    }

    function nextScreen() {
        screenChanged(currentIndex + 1)
    }

    function prevScreen() {
        screenChanged(currentIndex - 1)
    }

    function getScreen() {
        return transitionRunning && animationLoader.item !== null ? animationLoader.item : mainLoader.item
    }

    function loadFirstScreen() {
        if (screens.length > 0) {
            mainLoader.source = screens[currentIndex].path
        }
    }

    function handOver(copyTab) {
        var tab = copyTab && animationLoader.item !== null && animationLoader.item.tabIndex !== undefined
                ? animationLoader.item.tabIndex : -1
        mainLoader.source = animationLoader.source
        if (tab >= 0 && screens[currentIndex].title === GData.screens.settings && mainLoader.item !== null) {
            mainLoader.item.tabIndex = tab
        }
        mainLoader.x = margin
        animationLoader.source = ""
    }

    onScreenChanged: {
        var i = screenIndex
        if (i === currentIndex) {
            return
        }
        if (i < 0 || i >= screens.length) {
            console.error("Incorrect index: " + i)
            return
        }
        forward.stop()
        backward.stop()
        previousIndex = currentIndex
        currentIndex = i
        animationLoader.source = screens[i].path
        if (i > previousIndex) {
            forward.start()
        } else {
            backward.start()
        }
        swipeBar.setActiveButton(i)
    }

    Loader {
        id: mainLoader
        objectName: "mainLoader"
        x: holder.margin
        y: holder.topMargin
        width: holder.width - 2 * holder.margin
        height: swipeBar.y - holder.topMargin
        clip: true
    }
    Loader {
        id: animationLoader
        x: holder.width
        y: holder.topMargin
        width: holder.width - 2 * holder.margin
        height: swipeBar.y - holder.topMargin
        clip: true
    }

    ParallelAnimation {
        id: forward
        NumberAnimation {
            target: mainLoader; property: "x"
            from: holder.margin; to: holder.margin - mainLoader.width - holder.margin
            duration: holder.animationDuration; easing.type: Easing.OutCubic
        }
        NumberAnimation {
            target: animationLoader; property: "x"
            from: animationLoader.width + 2 * holder.margin; to: holder.margin
            duration: holder.animationDuration; easing.type: Easing.OutCubic
        }
        onFinished: holder.handOver(true)
    }
    ParallelAnimation {
        id: backward
        NumberAnimation {
            target: animationLoader; property: "x"
            from: -(animationLoader.width + 2 * holder.margin); to: holder.margin
            duration: holder.animationDuration; easing.type: Easing.OutCubic
        }
        NumberAnimation {
            target: mainLoader; property: "x"
            from: holder.margin + 2 * holder.margin; to: holder.margin + mainLoader.width + 3 * holder.margin
            duration: holder.animationDuration; easing.type: Easing.OutCubic
        }
        onFinished: holder.handOver(false)
    }

    HXSwipeBar {
        id: swipeBar
        objectName: "swipeBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: holder.screenNumber > 1
        onButtonClicked: {
            if (!holder.transitionRunning) {
                holder.screenChanged(buttonID)
            } else {
                swipeBar.setActiveButton(holder.currentIndex)
            }
        }
    }

    // The edge arrows: shown while the pointer is near the edge and a screen lies that way.
    Repeater {
        model: [ { "left": true }, { "left": false } ]
        delegate: MouseArea {
            id: edge
            readonly property bool isLeft: modelData.left
            readonly property bool screenExists: isLeft ? holder.isPrevExist : holder.isNextExist
            objectName: isLeft ? "leftArrowArea" : "rightArrowArea"
            width: 25 + holder.swipeButtonMargin
            y: holder.topMargin
            height: swipeBar.y - holder.topMargin
            x: isLeft ? 0 : holder.width - width
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
            Rectangle {
                visible: arrow.visible
                width: 25
                height: 25
                radius: 12.5
                x: arrow.x
                y: arrow.y
                color: settings.value("ui.mainscreen.background.color")
            }
            HXImgButton {
                id: arrow
                objectName: edge.isLeft ? "leftArrow" : "rightArrow"
                width: 25
                height: 25
                x: edge.isLeft ? holder.swipeButtonMargin : edge.width - width - holder.swipeButtonMargin
                anchors.verticalCenter: parent.verticalCenter
                enabled: edge.screenExists
                visible: edge.containsMouse && edge.screenExists
                source: edge.isLeft ? settings.value("ui.navigation.button.left") : settings.value("ui.navigation.button.right")
                onClicked: edge.isLeft ? holder.prevScreen() : holder.nextScreen()
            }
        }
    }
}
