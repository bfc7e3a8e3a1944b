// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Templates as T

// The connect form's borderless single-line field on a faint rounded fill.
T.TextField {
    id: control

    padding: 14
    font.pixelSize: Theme.body
    color: "white"
    placeholderTextColor: Theme.placeholder
    selectionColor: Qt.rgba(Theme.talvoPink.r, Theme.talvoPink.g, Theme.talvoPink.b, 0.5)
    selectedTextColor: "white"
    selectByMouse: true
    verticalAlignment: TextInput.AlignVCenter
    opacity: control.enabled ? 1.0 : 0.5
    implicitWidth: Math.max(control.implicitBackgroundWidth + control.leftInset + control.rightInset,
                            control.contentWidth + control.leftPadding + control.rightPadding, 120)
    implicitHeight: Math.max(control.implicitBackgroundHeight + control.topInset + control.bottomInset,
                             control.contentHeight + control.topPadding + control.bottomPadding)

    Text {
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        visible: control.length === 0 && control.preeditText === ""
        text: control.placeholderText
        textFormat: Text.PlainText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 10
        color: Qt.rgba(1, 1, 1, 0.045)
        border.width: control.activeFocus ? 1 : 0
        border.color: Qt.rgba(1, 1, 1, 0.18)
    }
}
