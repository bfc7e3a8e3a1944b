// SPDX-License-Identifier: GPL-3.0-or-later
pragma Singleton
import QtQuick

// The screens' shared colours and text sizes (in points; one point is one logical pixel).
QtObject {
    // The accent colour.
    readonly property color talvoPink: Qt.rgba(0.94, 0.0, 0.52, 1.0)
    // Secondary text, captions and small icons.
    readonly property color talvoMuted: Qt.rgba(0.57, 0.62, 0.72, 1.0)

    readonly property color background: Qt.rgba(0.025, 0.035, 0.065, 1.0)
    // The secondary foreground style over the dark background.
    readonly property color secondary: Qt.rgba(1.0, 1.0, 1.0, 0.55)
    readonly property color placeholder: Qt.rgba(1.0, 1.0, 1.0, 0.35)
    readonly property color tileFill: Qt.rgba(0.08, 0.18, 0.29, 1.0)
    readonly property color systemBlue: Qt.rgba(10 / 255, 132 / 255, 1.0, 1.0)

    // Text styles.
    readonly property int largeTitle: 26
    readonly property int title: 22
    readonly property int title2: 17
    readonly property int body: 13
    readonly property int callout: 12
    readonly property int caption: 10
    // Default spacing between neighbours in a row or column.
    readonly property int spacing: 8
}
