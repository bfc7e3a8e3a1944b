// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls.impl as Impl

// One of the module's monochrome symbols (icons/<symbol>.svg), drawn in `color`.
Impl.IconImage {
    id: icon

    property string symbol
    property real iconSize: 16

    width: icon.iconSize
    height: icon.iconSize
    sourceSize.width: icon.iconSize
    sourceSize.height: icon.iconSize
    source: icon.symbol !== "" ? Qt.resolvedUrl("icons/" + icon.symbol + ".svg") : ""
    color: "white"
    fillMode: Image.PreserveAspectFit
}
