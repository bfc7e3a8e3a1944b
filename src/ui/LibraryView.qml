// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.State
import Talvo.Ui

// A grid of entries narrowed by category and search. It keeps the entries it was given; a
// later change of the list they came from is taken only when reloadRows() is called.
Item {
    id: view

    // Navigation title.
    property string title
    // Where the entries come from, and the kinds of entry to take (all when empty).
    property MediaListModel source: null
    property var kinds: []
    property alias group: library.group
    property alias search: library.search
    readonly property LibraryModel model: library

    // A card was chosen.
    signal openMedia(var media)

    function reloadRows() {
        library.takeRows(view.source, view.kinds);
    }

    Component.onCompleted: view.reloadRows()

    LibraryModel {
        id: library
    }

    FontMetrics {
        id: nameMetrics
        font.pixelSize: Theme.body
    }

    FontMetrics {
        id: captionMetrics
        font.pixelSize: Theme.caption
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: Theme.spacing

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing

            Text {
                text: "Category / Season"
                textFormat: Text.PlainText
                font.pixelSize: Theme.body
                color: "white"
            }

            CategoryPicker {
                id: picker
                objectName: "categoryPicker"
                Layout.preferredWidth: Math.max(140, Math.min(picker.implicitWidth, 280))
                model: library.categories
                currentIndex: Math.max(0, library.categories.indexOf(library.group))
                onActivated: index => library.group = library.categories[index]
            }

            SearchField {
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: "Search All Or Selected Category"
                text: library.search
                onTextEdited: library.search = text
            }

            Text {
                objectName: "countLine"
                // Not while a large list is still being prepared: it has no count yet.
                opacity: library.pending && library.count === 0 ? 0 : 1
                text: library.countText
                textFormat: Text.PlainText
                font.pixelSize: Theme.body
                color: "white"
            }
        }

        GridView {
            id: grid

            objectName: "grid"
            // As many columns as fit at 220 points or more, 24 points apart, sharing the width.
            // Each cell holds its card with half the spacing (12 points) on every side, which is
            // also the grid's padding at its edges.
            readonly property int columns: Math.max(1, Math.floor(grid.width / (220 + 24)))
            readonly property int cardHeight: Math.max(230, 16 + 160 + Theme.spacing
                                                       + 2 * Math.ceil(nameMetrics.lineSpacing) + Theme.spacing
                                                       + Math.ceil(captionMetrics.lineSpacing) + 16)

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            cellWidth: Math.floor(grid.width / grid.columns)
            cellHeight: grid.cardHeight + 24
            boundsBehavior: Flickable.StopAtBounds
            model: library
            reuseItems: true

            ScrollBar.vertical: ScrollBar {
                // Scroll indicators stay visible while there is anything to scroll.
                policy: grid.contentHeight > grid.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            delegate: Item {
                id: cell

                required property var media
                required property string name
                required property string kind
                required property string group
                required property string image

                width: grid.cellWidth
                height: grid.cellHeight

                MediaCard {
                    x: 12
                    y: 12
                    width: cell.width - 24
                    height: grid.cardHeight
                    name: cell.name
                    kind: cell.kind
                    group: cell.group
                    image: cell.image
                    onClicked: view.openMedia(cell.media)
                }
            }
        }
    }
}
