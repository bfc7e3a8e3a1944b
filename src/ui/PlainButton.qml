// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Templates as T

// A borderless text button: only its title, dimmed while pressed.
T.Button {
    id: control

    property color color: Theme.talvoMuted

    font.pixelSize: Theme.body
    padding: 0
    implicitWidth: control.implicitContentWidth + control.leftPadding + control.rightPadding
    implicitHeight: control.implicitContentHeight + control.topPadding + control.bottomPadding

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.color
        opacity: control.down ? 0.6 : 1.0
    }

    background: Item {}
}
