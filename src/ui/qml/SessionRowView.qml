import QtQuick
import Tallyhive

// One row of the session body. Rows from a card's head to its end together draw the card: its tint,
// its border and its contents.
Item {
    id: row
    required property var desk
    required property int index
    required property string kind
    required property int card
    required property real gapAbove
    required property string text
    required property var cardName
    required property var cardSubtitle
    required property var cardHasFolder
    required property var clipName
    required property var clipStart
    required property var clipLength
    required property var clipNote
    required property var clipNoteTone
    required property var clipSlate

    readonly property bool inCard: kind !== "syncMapHead" && kind !== "chart"
    // Inside a card every row starts where the previous one ended; a card's head starts after the gap.
    readonly property real cardTop: kind === "cardHead" ? gapAbove : 0
    readonly property real contentTop: kind === "cardHead" ? gapAbove + Style.cardPadding : gapAbove

    height: kind === "cardEnd" ? Style.cardPadding : contentTop + (loader.item ? loader.item.implicitHeight : 0)

    DropArea {
        objectName: "cardDrop"
        enabled: row.inCard
        x: Style.screenPadding
        y: row.cardTop
        width: row.width - 2 * Style.screenPadding
        height: row.height - row.cardTop
        keys: ["text/uri-list"]
        // Taken here either way, so that a card never passes a drop on to the window; only a folder
        // lights the card up.
        onEntered: function (drag) {
            const folder = row.desk.holdsFolder(drag.urls)
            drag.accept(folder ? Qt.CopyAction : Qt.IgnoreAction)
            if (row.ListView.view) row.ListView.view.dropCard = folder ? row.card : -1
        }
        onExited: if (row.ListView.view && row.ListView.view.dropCard === row.card) row.ListView.view.dropCard = -1
        onDropped: function (drop) {
            if (row.ListView.view) row.ListView.view.dropCard = -1
            if (row.desk.dropOnCard(row.card, drop.urls)) drop.accept(Qt.CopyAction)
            else drop.accepted = false
        }
    }
    Rectangle {
        visible: row.inCard
        x: Style.screenPadding
        y: row.cardTop
        width: row.width - 2 * Style.screenPadding
        height: row.height - row.cardTop
        color: Style.cardTint
    }
    // Where a dragged folder will land: the whole card, framed in ink.
    readonly property bool dropTarget: inCard && row.ListView.view !== null && row.ListView.view.dropCard === card
    readonly property int sideWidth: dropTarget ? Style.focusWidth : Style.hairline
    readonly property color sideColour: dropTarget ? Style.ink : Style.rule
    Rectangle {
        objectName: "cardDropHighlight"
        visible: row.dropTarget
        x: Style.screenPadding
        y: row.cardTop
        width: row.width - 2 * Style.screenPadding
        height: row.height - row.cardTop
        color: Qt.rgba(Style.ink.r, Style.ink.g, Style.ink.b, 0.05)
    }
    Rectangle { visible: row.inCard; x: Style.screenPadding; y: row.cardTop; width: row.sideWidth; height: row.height - row.cardTop; color: row.sideColour }
    Rectangle { visible: row.inCard; x: row.width - Style.screenPadding - row.sideWidth; y: row.cardTop; width: row.sideWidth; height: row.height - row.cardTop; color: row.sideColour }
    Rectangle { visible: row.kind === "cardHead"; x: Style.screenPadding; y: row.cardTop; width: row.width - 2 * Style.screenPadding; height: Style.hairline; color: Style.rule }
    Rectangle { visible: row.kind === "cardEnd"; x: Style.screenPadding; y: row.height - Style.hairline; width: row.width - 2 * Style.screenPadding; height: Style.hairline; color: Style.rule }

    Loader {
        id: loader
        x: row.inCard ? Style.screenPadding + Style.cardPadding : Style.screenPadding
        y: row.contentTop
        width: row.width - 2 * (row.inCard ? Style.screenPadding + Style.cardPadding : Style.screenPadding)
        sourceComponent: {
            switch (row.kind) {
            case "syncMapHead": return syncMapHead
            case "chart": return chart
            case "cardHead": return cardHead
            case "folder": return folder
            case "reading": return reading
            case "listening": return listening
            case "warning": return warning
            case "noFiles": return noFiles
            case "clip": return clip
            }
            return null
        }
    }

    Component {
        id: syncMapHead
        Item {
            implicitHeight: title.implicitHeight
            Text {
                id: title
                text: "SYNC MAP"
                font: Style.mono(Style.labelSize, Font.Bold, Style.capsTracking)
                color: Style.ink
            }
            Text {
                objectName: "syncMapCount"
                anchors.right: parent.right
                text: row.desk.syncMapCount
                font: Style.mono(Style.labelSize)
                color: Style.tone(row.desk.syncMapCountTone)
            }
        }
    }
    Component {
        id: chart
        SyncMapChartView {
            chart: row.desk.chart
            laneNames: row.desk.laneNames
            startText: row.desk.chartStart
            endText: row.desk.chartEnd
            keyText: row.desk.chartKey
        }
    }
    Component {
        id: cardHead
        Item {
            implicitHeight: button.implicitHeight
            Text {
                id: name
                objectName: "cardName"
                anchors.verticalCenter: button.verticalCenter
                text: row.cardName ?? ""
                font: Style.mono(Style.cardTitleSize, Font.Bold)
                color: Style.ink
            }
            Text {
                id: subtitle
                objectName: "cardSubtitle"
                x: name.implicitWidth + Style.buttonGap
                width: Math.max(0, button.x - x - Style.buttonGap)
                anchors.baseline: name.baseline
                text: row.cardSubtitle ?? ""
                font: Style.mono(Style.noteSize)
                color: Style.secondary
                elide: Text.ElideRight
            }
            MonoButton {
                id: button
                objectName: "folderButton"
                anchors.right: parent.right
                text: row.cardHasFolder ? "CHANGE FOLDER" : "CHOOSE FOLDER"
                filled: !row.cardHasFolder
                size: Style.labelSize
                onClicked: row.desk.chooseFolder(row.card)
            }
        }
    }
    Component {
        id: folder
        Text {
            objectName: "folderPath"
            text: row.text
            font: Style.mono(Style.noteSize)
            color: Style.secondary
            elide: Text.ElideMiddle
        }
    }
    Component {
        id: reading
        Row {
            spacing: Style.buttonGap
            Text { objectName: "reading"; text: "READING CLIPS..."; font: Style.mono(Style.labelSize, Font.DemiBold); color: Style.ink }
            Text { objectName: "readingProgress"; text: row.text; font: Style.mono(Style.labelSize); color: Style.secondary }
        }
    }
    Component {
        id: listening
        Item {
            implicitHeight: stop.implicitHeight
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: Style.buttonGap
                Text { objectName: "listening"; text: "LISTENING..."; font: Style.mono(10, Font.DemiBold); color: Style.ink }
                Text { objectName: "listeningProgress"; text: row.text; font: Style.mono(10); color: Style.secondary }
            }
            MonoButton {
                id: stop
                objectName: "stopListening"
                anchors.right: parent.right
                text: "STOP"
                size: 10
                onClicked: row.desk.stopListening()
            }
        }
    }
    Component {
        id: warning
        Text {
            objectName: "warning"
            text: row.text
            font: Style.mono(Style.labelSize, Font.DemiBold)
            color: Style.orangeText
            wrapMode: Text.Wrap
        }
    }
    Component {
        id: noFiles
        Text {
            objectName: "noFiles"
            text: "No video or WAV files found in this folder."
            font: Style.mono(Style.labelSize)
            color: Style.orangeText
        }
    }
    Component {
        id: clip
        ClipRowView {
            name: row.clipName ?? ""
            start: row.clipStart ?? ""
            length: row.clipLength ?? ""
            note: row.clipNote ?? ""
            noteTone: row.clipNoteTone ?? 1
            slate: row.clipSlate ?? ""
        }
    }
}
