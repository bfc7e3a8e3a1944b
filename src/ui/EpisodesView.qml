// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls.Basic
import Talvo.State
import Talvo.Ui

// One series: its episodes, fetched from the connected account each time the screen appears,
// in a browser whose categories are the seasons.
Item {
    id: view

    required property PlayerState playerState
    // The series entry.
    required property var item

    // Navigation title.
    readonly property string title: loader.seriesName
    readonly property EpisodesLoader loader: loader

    // An episode was chosen.
    signal openMedia(var media)

    EpisodesLoader {
        id: loader
        playerState: view.playerState
        series: view.item
    }

    StackView.onActivated: loader.startLoad()

    Text {
        objectName: "error"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 48)
        visible: loader.error !== ""
        text: loader.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Theme.body
        color: "white"
    }

    Column {
        objectName: "loading"
        anchors.centerIn: parent
        spacing: Theme.spacing
        visible: loader.error === "" && loader.episodes.count === 0

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
            implicitWidth: 32
            implicitHeight: 32
            palette.dark: "white"
        }

        Text {
            text: "Loading Seasons & Episodes…"
            textFormat: Text.PlainText
            font.pixelSize: Theme.body
            color: "white"
        }
    }

    Loader {
        id: browser

        anchors.fill: parent
        active: loader.error === "" && loader.episodes.count > 0

        sourceComponent: LibraryView {
            objectName: "episodeBrowser"
            title: loader.seriesName
            source: loader.episodes
            onOpenMedia: media => view.openMedia(media)
        }
    }

    // A new answer replaces the episodes the browser shows; its category and search stay.
    Connections {
        target: loader.episodes

        function onModelReset() {
            if (browser.item)
                browser.item.reloadRows();
        }
    }
}
