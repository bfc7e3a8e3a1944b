// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Talvo.Ui

// One entry of the browser: its artwork (or a symbol), name and category.
T.AbstractButton {
    id: card

    required property string name
    required property string kind
    required property string group
    required property string image

    objectName: "card-" + card.name
    padding: 16
    hoverEnabled: true

    contentItem: ColumnLayout {
        spacing: Theme.spacing

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 160

            Image {
                id: artwork
                anchors.fill: parent
                source: UiSupport.artworkUrl(card.image)
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                sourceSize.width: 480
                sourceSize.height: 320
                smooth: true
            }

            SymbolIcon {
                objectName: "placeholder"
                anchors.centerIn: parent
                visible: artwork.status !== Image.Ready
                symbol: card.kind === "live" ? "tv" : "film"
                iconSize: 30
            }
        }

        Text {
            objectName: "name"
            Layout.fillWidth: true
            text: card.name
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: Theme.body
            color: "white"
        }

        Text {
            Layout.fillWidth: true
            text: card.group
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.caption
            color: Theme.secondary
        }

        Item {
            Layout.fillHeight: true
        }
    }

    background: Rectangle {
        radius: 16
        color: Qt.rgba(Theme.systemBlue.r, Theme.systemBlue.g, Theme.systemBlue.b, 0.15)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, card.hovered ? 0.16 : 0.08)

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "white"
            opacity: card.down ? 0.08 : 0.0
        }
    }
}
