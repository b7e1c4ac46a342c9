.pragma library

// Desktop scrolling for the style kit's scrolling areas: a wheel notch moves the desktop's number of
// lines (three, by default) of clip rows, Page Up and Down a view less a row, Home and End the ends.
// Touchpads send pixel deltas and keep the flickable's own kinetic scrolling.

const lineHeight = 26  // one clip row

function clamp(flick, y) {
    const top = flick.originY
    const bottom = flick.originY + Math.max(0, flick.contentHeight - flick.height)
    return Math.max(top, Math.min(bottom, y))
}

// Moves `flick` for a wheel event; false when the event is left to the flickable (a touchpad's).
function wheel(flick, event, lines) {
    if (event.pixelDelta.y !== 0 || event.angleDelta.y === 0) return false
    flick.cancelFlick()
    flick.contentY = clamp(flick, flick.contentY - event.angleDelta.y / 120 * lines * lineHeight)
    return true
}

// Moves `flick` for a key; false when the key is not one of the scrolling keys.
function key(flick, event) {
    let y
    switch (event.key) {
    case Qt.Key_PageDown: y = flick.contentY + Math.max(lineHeight, flick.height - lineHeight); break
    case Qt.Key_PageUp: y = flick.contentY - Math.max(lineHeight, flick.height - lineHeight); break
    case Qt.Key_Down: y = flick.contentY + lineHeight; break
    case Qt.Key_Up: y = flick.contentY - lineHeight; break
    case Qt.Key_Home:
    case Qt.Key_End:
        flick.cancelFlick()
        // A list knows its ends only once it has made the rows there: let it go to them.
        if (typeof flick.positionViewAtBeginning === "function") {
            if (event.key === Qt.Key_Home) flick.positionViewAtBeginning()
            else flick.positionViewAtEnd()
            return true
        }
        y = event.key === Qt.Key_Home ? -Infinity : Infinity
        break
    default: return false
    }
    flick.cancelFlick()
    flick.contentY = clamp(flick, y)
    return true
}
