// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Templates as T

// The outlined button of secondary actions. It has no disabled look of its own: a disabled
// outline button looks like an enabled one, only its action stops.
T.Button {
    id: control

    // A symbol after the title; none when empty.
    property string symbol

    font.pixelSize: 15
    font.weight: Font.Normal
    leftPadding: 24
    rightPadding: 24
    topPadding: 16
    bottomPadding: 16
    implicitWidth: control.implicitContentWidth + control.leftPadding + control.rightPadding
    implicitHeight: control.implicitContentHeight + control.topPadding + control.bottomPadding

    contentItem: ButtonLabel {
        text: control.text
        symbol: control.symbol
        font: control.font
    }

    background: Rectangle {
        radius: 12
        color: Qt.rgba(1, 1, 1, control.down ? 0.12 : 0.045)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.15)
    }
}
