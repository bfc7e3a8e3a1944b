// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Templates as T

// The browser's single-line search field.
T.TextField {
    id: control

    leftPadding: 10
    rightPadding: 10
    topPadding: 7
    bottomPadding: 7
    font.pixelSize: Theme.body
    color: "white"
    placeholderTextColor: Theme.placeholder
    selectionColor: Qt.rgba(Theme.systemBlue.r, Theme.systemBlue.g, Theme.systemBlue.b, 0.6)
    selectedTextColor: "white"
    selectByMouse: true
    verticalAlignment: TextInput.AlignVCenter
    implicitWidth: 200
    implicitHeight: Math.max(30, control.contentHeight + control.topPadding + control.bottomPadding)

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
        radius: 7
        color: Qt.rgba(1, 1, 1, 0.08)
        border.width: 1
        border.color: control.activeFocus ? Qt.rgba(Theme.systemBlue.r, Theme.systemBlue.g, Theme.systemBlue.b, 0.9)
                                          : Qt.rgba(1, 1, 1, 0.12)
    }
}
