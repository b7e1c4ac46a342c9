import QtQuick
import Tallyhive

// The window's content: the dark sidebar and the main area with the screen the desk model is in,
// the two dialogs, and the drop of session logs anywhere on the window.
Item {
    id: deskRoot
    required property var desk
    // The view's own state; it outlives every change of screen.
    property string name: ""
    property string fps: ""
    property bool confirmEnd: false
    // Closing the window during a live session asks what becomes of it.
    property bool confirmQuit: false

    implicitWidth: Style.windowWidth
    implicitHeight: Style.windowHeight
    Component.onCompleted: {
        name = desk.defaultName
        fps = desk.initialRate
    }

    DropArea {
        id: windowDrop
        objectName: "windowDrop"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: function (drop) {
            if (!drop.hasUrls) return
            deskRoot.desk.openUrls(drop.urls)
            drop.accept(Qt.CopyAction)
        }
    }

    Sidebar {
        id: sidebar
        width: Style.sidebarWidth
        height: parent.height
        desk: deskRoot.desk
        onConfirmEndRequested: deskRoot.confirmEnd = true
    }

    Rectangle {
        objectName: "mainArea"
        x: sidebar.width
        width: parent.width - sidebar.width
        height: parent.height
        color: Style.paper
        clip: true

        Loader {
            objectName: "screenLoader"
            anchors.fill: parent
            sourceComponent: deskRoot.desk.screen === "welcome" ? welcomeScreen
                           : deskRoot.desk.screen === "live" ? liveScreen : sessionScreen
        }
        Component {
            id: welcomeScreen
            WelcomeScreen { desk: deskRoot.desk; viewState: deskRoot }
        }
        Component {
            id: sessionScreen
            SessionScreen { desk: deskRoot.desk }
        }
        Component {
            id: liveScreen
            LiveView { desk: deskRoot.desk }
        }
    }

    // Where dropped logs will land: the whole window, framed in ink while they are dragged over it.
    Rectangle {
        objectName: "windowDropHighlight"
        anchors.fill: parent
        visible: windowDrop.containsDrag
        z: 50
        color: Qt.rgba(Style.ink.r, Style.ink.g, Style.ink.b, 0.04)
        border.width: Style.dropFrameWidth
        border.color: Style.ink
    }
    AlertDialog {
        objectName: "importReport"
        anchors.fill: parent
        shown: deskRoot.desk.hasImportReport
        title: deskRoot.desk.importTitle
        message: deskRoot.desk.importMessage
        confirmText: "OK"
        onConfirmed: deskRoot.desk.dismissReport()
        onDismissed: deskRoot.desk.dismissReport()
    }
    AlertDialog {
        objectName: "endConfirmation"
        anchors.fill: parent
        shown: deskRoot.confirmEnd
        title: deskRoot.desk.endTitle
        message: deskRoot.desk.endMessage
        confirmText: deskRoot.desk.endButton
        cancelText: "Cancel"
        destructive: true
        onConfirmed: {
            deskRoot.confirmEnd = false
            deskRoot.desk.endLive()
        }
        onDismissed: deskRoot.confirmEnd = false
    }
    AlertDialog {
        objectName: "quitConfirmation"
        anchors.fill: parent
        shown: deskRoot.confirmQuit && deskRoot.desk.hosting
        title: deskRoot.desk.quitTitle
        message: deskRoot.desk.quitMessage
        confirmText: deskRoot.desk.quitKeep
        otherText: deskRoot.desk.quitButton
        onConfirmed: {
            deskRoot.confirmQuit = false
            deskRoot.desk.keepHosting()
        }
        onOther: {
            deskRoot.confirmQuit = false
            deskRoot.desk.quitNow()
        }
        onDismissed: deskRoot.confirmQuit = false
    }
    AlertDialog {
        objectName: "finalLogsWaiting"
        anchors.fill: parent
        shown: deskRoot.desk.waitingShown
        title: deskRoot.desk.waitingTitle
        message: deskRoot.desk.waitingMessage
        confirmText: deskRoot.desk.waitingButton
        onConfirmed: deskRoot.desk.stopWaiting()
    }
    AlertDialog {
        objectName: "finalLogsMissing"
        anchors.fill: parent
        shown: deskRoot.desk.missingShown
        title: deskRoot.desk.missingTitle
        message: deskRoot.desk.missingMessage
        confirmText: deskRoot.desk.missingButton
        onConfirmed: deskRoot.desk.quitWithoutThem()
    }
}
