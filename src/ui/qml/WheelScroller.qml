import QtQuick
import "scrolling.js" as Scrolling

// Lies over a scrolling area and turns mouse-wheel notches into desktop-sized steps; touchpad
// scrolling passes through to the area, kinetic as before. Clicks pass through too.
MouseArea {
    required property Flickable flick

    acceptedButtons: Qt.NoButton
    onWheel: function (event) {
        event.accepted = Scrolling.wheel(flick, event, Qt.styleHints.wheelScrollLines)
    }
}
