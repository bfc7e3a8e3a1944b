// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Talvo.State
import Talvo.Ui

// One home section: its symbol, title and number of entries. The whole tile is the click target.
T.AbstractButton {
    id: tile

    required property PlayerState playerState
    // The kinds of entry the section holds.
    property var kinds: []
    property string symbol
    readonly property alias count: counter.count

    padding: 24
    implicitWidth: content.implicitWidth + tile.leftPadding + tile.rightPadding
    implicitHeight: Math.max(200, content.implicitHeight + tile.topPadding + tile.bottomPadding)

    SectionCount {
        id: counter
        items: tile.playerState.items
        kinds: tile.kinds
    }

    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        opacity: tile.down ? 0.7 : 1.0

        ColumnLayout {
            id: content

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 18

            SymbolIcon {
                symbol: tile.symbol
                iconSize: 48
            }

            Text {
                Layout.fillWidth: true
                text: tile.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.title
                color: "white"
            }

            Text {
                objectName: "count"
                Layout.fillWidth: true
                text: counter.countText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.callout
                color: "white"
            }
        }
    }

    background: Rectangle {
        radius: 20
        color: Theme.tileFill
        opacity: tile.down ? 0.7 : 1.0
    }
}
