// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.State
import Talvo.Playback
import Talvo.Ui

// The top of the screens: the header with "Sources" and "Sync", the status line, the busy
// indicator and either the connect form or the home screen, on a navigation stack that the
// browser, episodes and playback screens are pushed onto.
Item {
    id: root

    required property PlayerState playerState

    // What the user typed in the connect form; kept while the form is hidden, never cleared.
    property string sourceName: ""
    property string type: "m3u"
    property string address: ""
    property string username: ""
    property string password: ""
    // The connect form is shown over an existing library.
    property bool adding: false

    readonly property bool showsForm: !root.playerState.hasSource || root.adding
    readonly property StackView navigation: stack

    // Imports the account typed in the connect form.
    function connect() {
        const state = root.playerState;
        const name = UiSupport.isBlank(root.sourceName) ? "My library" : root.sourceName;
        const source = state.makeSource(name, root.type, root.address, root.username, root.password);
        state.startImport(source).then(function () {
            if (state.hasSource)
                root.adding = false;
        });
    }

    function sync() {
        root.playerState.startImport(root.playerState.source);
    }

    // Fetches the library when the start-up found none for the saved account.
    function importIfNeeded() {
        if (root.playerState.needsInitialImport && root.playerState.hasSource)
            root.playerState.startImport(root.playerState.source);
    }

    function openSection(title, kinds) {
        stack.push(libraryPage, {
            title: title,
            source: root.playerState.items,
            kinds: kinds
        });
    }

    function openMedia(media) {
        if (media.kind === "series")
            stack.push(episodesPage, { item: media });
        else
            stack.push(playbackPage, { item: media });
    }

    NavigationBar {
        id: bar

        objectName: "navigationBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: stack.depth > 1
        height: visible ? implicitHeight : 0
        title: stack.currentItem && stack.currentItem.title !== undefined ? stack.currentItem.title : ""
        onBack: stack.pop()
    }

    Shortcut {
        sequences: [StandardKey.Back]
        enabled: stack.depth > 1
        onActivated: stack.pop()
    }

    StackView {
        id: stack

        objectName: "stack"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        initialItem: rootPage
    }

    Component {
        id: rootPage

        Item {
            id: page

            objectName: "rootPage"

            // When the window opens, and each time the root comes back into view, a pending first
            // import is started.
            StackView.onActivated: root.importIfNeeded()

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 40
                spacing: 24

                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacing

                    Image {
                        objectName: "brand"
                        Layout.preferredWidth: 166
                        Layout.preferredHeight: 46
                        source: "icons/brand.svg"
                        sourceSize.width: 332
                        sourceSize.height: 92
                        fillMode: Image.PreserveAspectFit
                        horizontalAlignment: Image.AlignLeft
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    OutlineButtonStyle {
                        objectName: "sources"
                        text: "Sources"
                        onClicked: root.adding = true
                    }

                    OutlineButtonStyle {
                        objectName: "sync"
                        visible: root.playerState.hasSource
                        enabled: !root.playerState.busy
                        text: "Sync"
                        onClicked: root.sync()
                    }
                }

                Text {
                    objectName: "statusLine"
                    Layout.fillWidth: true
                    // Wrapped text: the width comes from the layout, never from the text.
                    Layout.preferredWidth: 0
                    visible: root.playerState.message !== ""
                    text: root.playerState.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.callout
                    color: Theme.secondary
                }

                Row {
                    objectName: "busyIndicator"
                    visible: root.playerState.busy
                    spacing: Theme.spacing

                    BusyIndicator {
                        anchors.verticalCenter: parent.verticalCenter
                        running: root.playerState.busy
                        implicitWidth: 20
                        implicitHeight: 20
                        palette.dark: "white"
                    }

                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Please wait…"
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.body
                        color: "white"
                    }
                }

                Loader {
                    id: mainArea

                    objectName: "mainArea"
                    Layout.fillWidth: true
                    Layout.fillHeight: root.showsForm
                    sourceComponent: root.showsForm ? formComponent : homeComponent
                }

                Item {
                    Layout.fillHeight: !root.showsForm
                }
            }
        }
    }

    Component {
        id: formComponent

        SourceSetupView {
            objectName: "sourceSetup"
            playerState: root.playerState
            name: root.sourceName
            type: root.type
            address: root.address
            username: root.username
            password: root.password
            canCancel: root.playerState.hasSource
            onNameChanged: root.sourceName = name
            onTypeChanged: root.type = type
            onAddressChanged: root.address = address
            onUsernameChanged: root.username = username
            onPasswordChanged: root.password = password
            onCancel: root.adding = false
            onConnected: root.adding = false
            onConnect: root.connect()
        }
    }

    Component {
        id: homeComponent

        HomeView {
            objectName: "home"
            playerState: root.playerState
            onSectionChosen: (title, kinds) => root.openSection(title, kinds)
        }
    }

    Component {
        id: libraryPage

        LibraryView {
            objectName: "libraryView"
            onOpenMedia: media => root.openMedia(media)
        }
    }

    Component {
        id: episodesPage

        EpisodesView {
            objectName: "episodesView"
            playerState: root.playerState
            onOpenMedia: media => root.openMedia(media)
        }
    }

    Component {
        id: playbackPage

        PlaybackView {
            objectName: "playbackView"
            playerState: root.playerState
        }
    }
}
