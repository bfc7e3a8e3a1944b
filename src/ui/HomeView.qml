// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import Talvo.State

// The connected library: its name, the three sections with their counts, and a hint.
ColumnLayout {
    id: home

    required property PlayerState playerState

    // A section was chosen: its title and the kinds of entry it holds.
    signal sectionChosen(string title, var kinds)

    spacing: 24

    Text {
        objectName: "libraryName"
        Layout.fillWidth: true
        text: home.playerState.hasSource ? home.playerState.source.name : "Your Library"
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.title2
        color: "white"
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 28

        Repeater {
            model: [
                { title: "Live TV", kinds: ["live"], symbol: "tv" },
                { title: "Movies", kinds: ["movie"], symbol: "film" },
                { title: "Series", kinds: ["series", "episode"], symbol: "rectangle.stack" }
            ]

            SectionTile {
                id: section

                required property var modelData

                objectName: "section-" + section.modelData.title
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignVCenter
                playerState: home.playerState
                text: section.modelData.title
                kinds: section.modelData.kinds
                symbol: section.modelData.symbol
                onClicked: home.sectionChosen(section.modelData.title, section.modelData.kinds)
            }
        }
    }

    Text {
        Layout.fillWidth: true
        // Wrapped text: the width comes from the layout, never from the text.
        Layout.preferredWidth: 0
        text: "Your library is ready. Sync any time to check for new media."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.callout
        color: "white"
    }
}
