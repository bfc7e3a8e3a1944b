// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Talvo.State
import Talvo.Playback

// Plays one catalogue entry. While the controller has a player the video fills the screen with
// the playback controls drawn over it; otherwise the controller's status line is centred.
FocusScope {
    id: view

    // The entry to play: a live channel, a film or an episode.
    required property var item
    required property PlayerState playerState

    // The navigation title.
    readonly property string title: view.item ? view.item.name : ""
    readonly property ApplePlayback playback: controller
    readonly property MediaEngine player: controller.player
    readonly property bool fullScreen: view.Window.window !== null
                                       && view.Window.window.visibility === Window.FullScreen
    // Films and episodes have a seek bar with their times; live channels do not.
    readonly property bool timed: view.item ? view.item.kind !== "live" : false
    property bool controlsShown: true
    property int windowedVisibility: Window.Windowed

    focus: true

    // A round icon button of the control bar. Keys stay with the screen.
    component ControlButton: ToolButton {
        id: control
        focusPolicy: Qt.NoFocus
        icon.color: "white"
        icon.width: 22
        icon.height: 22
        background: Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 20
            color: control.down ? Qt.rgba(1, 1, 1, 0.28) : control.hovered ? Qt.rgba(1, 1, 1, 0.14) : "transparent"
        }
    }

    ApplePlayback {
        id: controller
    }

    function start() {
        if (!view.playerState || !view.playerState.hasSource)
            return;
        const address = controller.streamAddress(view.playerState, view.item);
        if (address.toString() !== "")
            controller.open(address);
    }

    function stop() {
        controller.close();
        view.setFullScreen(false);
    }

    function pausePlayer() {
        if (view.player)
            view.player.pause();
    }

    function setFullScreen(on) {
        const shown = view.Window.window;
        if (!shown)
            return;
        if (on && shown.visibility !== Window.FullScreen) {
            view.windowedVisibility = shown.visibility;
            shown.showFullScreen();
        } else if (!on && shown.visibility === Window.FullScreen) {
            if (view.windowedVisibility === Window.Maximized)
                shown.showMaximized();
            else
                shown.showNormal();
        }
    }

    function revealControls() {
        view.controlsShown = true;
        hideTimer.restart();
    }

    function clock(seconds) {
        const total = Math.max(0, Math.floor(seconds));
        const hours = Math.floor(total / 3600);
        const minutes = Math.floor(total % 3600 / 60);
        const rest = total % 60;
        const two = n => (n < 10 ? "0" : "") + n;
        return hours > 0 ? hours + ":" + two(minutes) + ":" + two(rest) : minutes + ":" + two(rest);
    }

    Component.onCompleted: {
        view.forceActiveFocus();
        view.start();
    }
    Component.onDestruction: view.stop()
    onPlayerChanged: view.revealControls()
    StackView.onActivated: view.forceActiveFocus()
    StackView.onRemoved: view.stop()

    // The window leaving the foreground pauses playback; coming back does not resume it.
    Window.onActiveChanged: {
        if (!view.Window.active)
            view.pausePlayer();
    }
    Connections {
        target: Application
        function onStateChanged() {
            if (Application.state !== Qt.ApplicationActive)
                view.pausePlayer();
        }
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space) {
            if (view.player)
                view.player.togglePause();
            view.revealControls();
            event.accepted = true;
        } else if (event.key === Qt.Key_F) {
            view.setFullScreen(!view.fullScreen);
            event.accepted = true;
        } else if (event.key === Qt.Key_Escape && view.fullScreen) {
            view.setFullScreen(false);
            event.accepted = true;
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        visible: view.player !== null
    }

    MpvVideo {
        id: video
        objectName: "video"
        anchors.fill: parent
        engine: view.player
        visible: view.player !== null
    }

    Label {
        objectName: "message"
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 760)
        visible: view.player === null
        text: controller.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: "#e6e8ef"
        font.pixelSize: 18
    }

    Timer {
        id: hideTimer
        interval: 3000
        onTriggered: {
            if (view.player && !view.player.paused && !barHover.hovered)
                view.controlsShown = false;
        }
    }

    MouseArea {
        anchors.fill: parent
        visible: view.player !== null
        hoverEnabled: true
        cursorShape: view.controlsShown ? Qt.ArrowCursor : Qt.BlankCursor
        onPositionChanged: view.revealControls()
        onClicked: view.revealControls()
        onDoubleClicked: view.setFullScreen(!view.fullScreen)
    }

    Rectangle {
        id: bar
        objectName: "controls"
        anchors {
            left: parent.left
            right: parent.right
            bottom: parent.bottom
            margins: 16
        }
        height: 52
        radius: 12
        color: Qt.rgba(0.02, 0.03, 0.06, 0.72)
        visible: view.player !== null && opacity > 0
        opacity: view.controlsShown || (view.player !== null && view.player.paused) ? 1 : 0

        Behavior on opacity {
            NumberAnimation {
                duration: 200
            }
        }

        HoverHandler {
            id: barHover
        }

        RowLayout {
            anchors {
                fill: parent
                leftMargin: 8
                rightMargin: 8
            }
            spacing: 6

            ControlButton {
                objectName: "playPause"
                icon.source: view.player !== null && !view.player.paused ? "icons/pause.svg" : "icons/play.svg"
                onClicked: {
                    if (view.player)
                        view.player.togglePause();
                }
            }

            Label {
                visible: view.timed
                text: view.clock(view.player ? view.player.position : 0)
                color: "white"
            }

            Slider {
                id: seekBar
                objectName: "seekBar"
                visible: view.timed
                Layout.fillWidth: true
                focusPolicy: Qt.NoFocus
                from: 0
                to: view.player ? Math.max(view.player.duration, 0) : 0
                enabled: view.player !== null && view.player.seekable
                onMoved: {
                    if (view.player)
                        view.player.seek(seekBar.value);
                }

                Binding on value {
                    when: !seekBar.pressed
                    value: view.player ? view.player.position : 0
                }
            }

            Label {
                visible: view.timed
                text: view.clock(view.player ? view.player.duration : 0)
                color: "white"
            }

            Item {
                visible: !view.timed
                Layout.fillWidth: true
            }

            ControlButton {
                objectName: "mute"
                icon.source: view.player !== null && view.player.muted ? "icons/muted.svg" : "icons/volume.svg"
                onClicked: {
                    if (view.player)
                        view.player.muted = !view.player.muted;
                }
            }

            Slider {
                id: volumeBar
                objectName: "volume"
                Layout.preferredWidth: 110
                focusPolicy: Qt.NoFocus
                from: 0
                to: 100
                onMoved: {
                    if (view.player)
                        view.player.volume = volumeBar.value;
                }

                Binding on value {
                    when: !volumeBar.pressed
                    value: view.player ? view.player.volume : 100
                }
            }

            ControlButton {
                objectName: "fullScreen"
                icon.source: view.fullScreen ? "icons/fullscreen-exit.svg" : "icons/fullscreen.svg"
                onClicked: view.setFullScreen(!view.fullScreen)
            }
        }
    }
}
