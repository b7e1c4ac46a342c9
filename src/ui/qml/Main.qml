import QtQuick
import QtQuick.Window
import Tallyhive

// The one main window: no title strip (the sidebar carries the window buttons), the desktop's own
// move and resize, and Ctrl+O for opening session logs from anywhere in it.
Window {
    id: window
    required property var desk

    title: "Tallyhive Desk"
    flags: Qt.Window | Qt.FramelessWindowHint
    minimumWidth: Style.smallestWindowWidth
    minimumHeight: Style.smallestWindowHeight
    width: Style.windowWidth
    height: Style.windowHeight

    color: Style.paper
    // Set by the shell once the user chose to quit: the session is being ended, nothing to ask.
    property bool quitting: false

    onClosing: function (close) {
        // Quitting already: it goes once the phones' final logs are in, or the user stops waiting.
        if (window.desk.waitingShown || window.desk.missingShown) {
            close.accepted = false
            return
        }
        if (window.quitting || !window.desk.hosting) return
        close.accepted = false
        deskView.confirmQuit = true
    }

    DeskView {
        id: deskView
        objectName: "deskView"
        anchors.fill: parent
        desk: window.desk
    }

    Shortcut {
        sequence: StandardKey.Open
        context: Qt.ApplicationShortcut
        onActivated: window.desk.chooseLogs()
    }

    // Edges and corners a few points wide hand resizing to the desktop.
    Repeater {
        model: [
            { edges: Qt.LeftEdge, x: 0, y: 6, w: 5, h: -12, cursor: Qt.SizeHorCursor },
            { edges: Qt.RightEdge, x: -5, y: 6, w: 5, h: -12, cursor: Qt.SizeHorCursor },
            { edges: Qt.TopEdge, x: 6, y: 0, w: -12, h: 5, cursor: Qt.SizeVerCursor },
            { edges: Qt.BottomEdge, x: 6, y: -5, w: -12, h: 5, cursor: Qt.SizeVerCursor },
            { edges: Qt.LeftEdge | Qt.TopEdge, x: 0, y: 0, w: 6, h: 6, cursor: Qt.SizeFDiagCursor },
            { edges: Qt.RightEdge | Qt.TopEdge, x: -6, y: 0, w: 6, h: 6, cursor: Qt.SizeBDiagCursor },
            { edges: Qt.LeftEdge | Qt.BottomEdge, x: 0, y: -6, w: 6, h: 6, cursor: Qt.SizeBDiagCursor },
            { edges: Qt.RightEdge | Qt.BottomEdge, x: -6, y: -6, w: 6, h: 6, cursor: Qt.SizeFDiagCursor }
        ]
        delegate: MouseArea {
            required property var modelData
            z: 1000
            x: modelData.x < 0 ? window.width + modelData.x : modelData.x
            y: modelData.y < 0 ? window.height + modelData.y : modelData.y
            width: modelData.w <= 0 ? window.width + modelData.w : modelData.w
            height: modelData.h <= 0 ? window.height + modelData.h : modelData.h
            cursorShape: modelData.cursor
            enabled: window.visibility !== Window.Maximized && window.visibility !== Window.FullScreen
            onPressed: window.startSystemResize(modelData.edges)
        }
    }
}
