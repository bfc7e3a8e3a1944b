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

    // The dark scheme for the controls the screens do not draw themselves.
    palette {
        window: Qt.rgba(0.025, 0.035, 0.065, 1)
        windowText: "white"
        base: Qt.rgba(0.09, 0.11, 0.16, 1)
        text: "white"
        button: Qt.rgba(0.12, 0.14, 0.2, 1)
        buttonText: "white"
        highlight: Qt.rgba(10 / 255, 132 / 255, 1, 1)
        highlightedText: "white"
        light: Qt.rgba(0.2, 0.22, 0.3, 1)
        mid: Qt.rgba(0.3, 0.32, 0.4, 1)
        dark: "white"
        placeholderText: Qt.rgba(1, 1, 1, 0.35)
        toolTipBase: Qt.rgba(0.09, 0.11, 0.16, 1)
        toolTipText: "white"
    }

    PlayerRoot {
        objectName: "playerRoot"
        anchors.fill: parent
        playerState: window.playerState
    }
}
