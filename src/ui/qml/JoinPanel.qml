import QtQuick
import QtQuick.Templates as T
import Tallyhive

// What the phones scan to join: the join link's QR code and the running master clock at the top, and
// who is linked pinned below them. The code gives up size before the list of phones gives up its rows,
// so at the smallest window both show; what still does not fit scrolls.
Item {
    id: panel
    required property var desk

    // Rows of the phone list that always show when phones are linked; more scroll within the list.
    readonly property int phoneRowsKept: 3
    readonly property real qrLargest: width - 2 * Style.panelPadding
    readonly property real qrSmallest: Math.min(qrLargest, 150)
    readonly property real phonesKept: Math.min(phones.implicitHeight, phones.heightFor(phoneRowsKept))
    readonly property real qrSide: Math.max(qrSmallest, Math.min(qrLargest, height - top.heightWithoutCode - phonesKept))

    Flickable {
        id: top
        objectName: "joinTop"
        width: panel.width
        height: Math.min(contentHeight, panel.height - phones.height)
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        T.ScrollBar.vertical: MonoScrollBar {}

        // Summed from the parts, not taken from the column, which the code's own size changes.
        readonly property real heightWithoutCode:
            column.topPadding + head.implicitHeight + (qrFrame.visible ? qrBox.y : 0) + rest.implicitHeight

        Column {
            id: column
            x: Style.panelPadding
            width: panel.width - 2 * Style.panelPadding
            topPadding: Style.panelPadding
            spacing: 0

            Text { id: head; text: "JOIN THIS SESSION"; font: Style.mono(Style.labelSize, Font.Bold, Style.capsTracking); color: Style.ink }
            // Shown by the link itself, never by its child's visibility: a hidden parent hides the
            // child too, so a code that arrives after the panel was built would stay hidden.
            Item {
                id: qrFrame
                visible: panel.desk.qrSource !== ""
                width: qrBox.width
                height: qrBox.height + Style.itemGap
                Rectangle {
                    id: qrBox
                    objectName: "qrBox"
                    y: Style.itemGap
                    width: panel.qrSide
                    height: width
                    color: Style.white
                    border.width: Style.hairline
                    border.color: Style.ink
                    Image {
                        objectName: "qr"
                        x: Style.itemGap
                        y: Style.itemGap
                        width: parent.width - 2 * Style.itemGap
                        height: width
                        source: panel.desk.qrSource
                        fillMode: Image.PreserveAspectFit
                        smooth: false
                        mipmap: false
                        cache: true
                    }
                }
            }
            // Everything under the code: its height is what the code may not take.
            Column {
                id: rest
                width: parent.width
                Item { width: 1; height: Style.inlineGap }
                TextEdit {
                    objectName: "joinLink"
                    width: parent.width
                    visible: text !== ""
                    text: panel.desk.joinLink ?? ""
                    readOnly: true
                    selectByMouse: true
                    font: Style.mono(Style.noteSize)
                    color: Style.ink
                    wrapMode: TextEdit.WrapAnywhere
                }
                Text {
                    objectName: "fingerprint"
                    width: parent.width
                    visible: (panel.desk.fingerprint ?? "") !== ""
                    text: "CERTIFICATE " + (panel.desk.fingerprint ?? "") + "…"
                    font: Style.mono(Style.noteSize)
                    color: Style.secondary
                    elide: Text.ElideRight
                }
                MonoDropdown {
                    objectName: "addressPicker"
                    width: parent.width
                    visible: (panel.desk.addresses ?? []).length > 1
                    label: "PHONES REACH THIS LAPTOP AT"
                    values: panel.desk.addresses ?? []
                    selection: panel.desk.address ?? ""
                    onSelectionChanged: if (visible && selection && selection !== panel.desk.address) panel.desk.chooseAddress(selection)
                }
                Item { width: 1; height: Style.itemGap }
                Text {
                    width: parent.width
                    text: "Scan with the phone's camera app, open the link, accept this laptop once."
                    font: Style.mono(Style.labelSize)
                    color: Style.secondary
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Style.lineHeight(Style.labelSize, Style.noteLeading)
                }
                Item { width: 1; height: Style.sectionGap }
                Text { text: "MASTER CLOCK"; font: Style.mono(Style.labelSize, Font.Bold, Style.capsTracking); color: Style.ink }
                Item { width: 1; height: Style.captionGap }
                RunningClock {
                    objectName: "runningClock"
                    width: parent.width
                    desk: panel.desk
                    size: Style.clockSize
                }
                Item { width: 1; height: Style.captionGap }
                Text {
                    objectName: "clockNote"
                    width: parent.width
                    text: "Phones keep this clock through the page, checked again every minute."
                    font: Style.mono(Style.labelSize)
                    color: Style.secondary
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Style.lineHeight(Style.labelSize, Style.noteLeading)
                }
            }
        }
    }

    WheelScroller {
        anchors.fill: top
        flick: top
    }

    JoinPhoneList {
        id: phones
        objectName: "phoneList"
        y: top.height
        width: panel.width
        height: Math.max(Math.min(implicitHeight, panel.height - top.contentHeight), panel.phonesKept)
        desk: panel.desk
    }
}
