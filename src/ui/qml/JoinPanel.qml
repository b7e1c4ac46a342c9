import QtQuick
import Tallyhive

// What the phones scan to join: the join link's QR code, the running master clock, and who is linked.
Flickable {
    id: panel
    required property var desk

    contentWidth: width
    contentHeight: column.implicitHeight + 48
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: column
        x: 24
        y: 24
        width: panel.width - 48
        spacing: 0

        Text { text: "JOIN THIS SESSION"; font: Style.mono(10, Font.Bold, 0.5); color: Style.ink }
        Item { visible: panel.desk.qrSource !== ""; width: 1; height: 12 }
        Rectangle {
            objectName: "qrBox"
            visible: panel.desk.qrSource !== ""
            width: parent.width
            height: width
            color: Style.white
            border.width: 1
            border.color: Style.ink
            Image {
                objectName: "qr"
                x: 12
                y: 12
                width: parent.width - 24
                height: width
                source: panel.desk.qrSource
                fillMode: Image.PreserveAspectFit
                smooth: false
                mipmap: false
                cache: true
            }
        }
        Item { width: 1; height: 12 }
        Text {
            width: parent.width
            text: "On each phone: open Tallyhive, tap SCAN SESSION CODE and point it at this screen."
            font: Style.mono(10)
            color: Style.secondary
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: Style.lineHeight(10, 4)
        }
        Item { width: 1; height: 16 }
        Text { text: "MASTER CLOCK"; font: Style.mono(10, Font.Bold, 0.5); color: Style.ink }
        Item { width: 1; height: 4 }
        RunningClock {
            objectName: "runningClock"
            width: parent.width
            desk: panel.desk
            size: 32
        }
        Item { width: 1; height: 4 }
        Text {
            width: parent.width
            text: "No signal on set? Phones tap SCAN MASTER CLOCK and point at this."
            font: Style.mono(10)
            color: Style.secondary
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: Style.lineHeight(10, 4)
        }
        Item { width: 1; height: 14 }
        Notice {
            width: parent.width
            title: Advice.freeRunTitle
            text: "Every camera and recorder must be in FREE RUN or time-of-day timecode."
        }
        Item { width: 1; height: 18 }
        Hairline { width: parent.width }
        Item { width: 1; height: 18 }
        Text { text: "PHONES LINKED"; font: Style.mono(10, Font.Bold, 0.5); color: Style.ink }
        Item { visible: panel.desk.phones.length === 0; width: 1; height: 8 }
        Text {
            objectName: "noPhones"
            visible: panel.desk.phones.length === 0
            width: parent.width
            text: "None yet. Phones link when they are nearby or on the same Wi-Fi."
            font: Style.mono(10)
            color: Style.secondary
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: Style.lineHeight(10, 4)
        }
        Repeater {
            model: panel.desk.phones
            delegate: Column {
                required property string modelData
                Item { width: 1; height: 8 }
                Text { objectName: "phone"; text: parent.modelData; font: Style.mono(11, Font.DemiBold); color: Style.ink }
            }
        }
    }
}
