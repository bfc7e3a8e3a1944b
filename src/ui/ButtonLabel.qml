// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// A button's label: the title, then the symbol when one is named.
Row {
    id: label

    property string text
    property string symbol
    property font font
    property color color: "white"

    spacing: Theme.spacing

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: label.text
        textFormat: Text.PlainText
        font: label.font
        color: label.color
    }

    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        visible: label.symbol !== ""
        symbol: label.symbol
        iconSize: label.font.pixelSize
        color: label.color
    }
}
