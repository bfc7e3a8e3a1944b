// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls.Basic
import Talvo.State

// The one window: the desktop's own frame, no title area of the app's own.
ApplicationWindow {
    id: window
    required property PlayerState playerState

    width: 1280
    height: 800
    minimumWidth: 1040
    minimumHeight: 700
    visible: true
    title: "Talvo Player"
    color: Qt.rgba(0.025, 0.035, 0.065, 1)

    Text {
        anchors.centerIn: parent
        color: "white"
        text: window.playerState.hasSource ? window.playerState.source.name : "Talvo Player"
        font.pixelSize: 24
    }
}
