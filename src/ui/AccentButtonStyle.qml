// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Templates as T

// The filled accent button of a screen's one main action. Drawn at 0.45 opacity whenever it is
// not enabled, also when only an enclosing item is disabled.
T.Button {
    id: control

    // A symbol after the title, such as "arrow.right"; none when empty.
    property string symbol

    font.pixelSize: 15
    font.weight: Font.Normal
    leftPadding: 24
    rightPadding: 24
    topPadding: 16
    bottomPadding: 16
    implicitWidth: control.implicitContentWidth + control.leftPadding + control.rightPadding
    implicitHeight: control.implicitContentHeight + control.topPadding + control.bottomPadding
    opacity: control.enabled ? 1.0 : 0.45

    contentItem: ButtonLabel {
        text: control.text
        symbol: control.symbol
        font: control.font
    }

    background: Rectangle {
        radius: 12
        color: Qt.rgba(Theme.talvoPink.r, Theme.talvoPink.g, Theme.talvoPink.b, control.down ? 0.65 : 1.0)
    }
}
