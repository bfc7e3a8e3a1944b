// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Talvo.Ui

// The shared colours and the two button styles.
Rectangle {
    id: window

    width: 400
    height: 300
    color: Qt.rgba(0.025, 0.035, 0.065, 1)

    Column {
        spacing: 12

        Item {
            id: container

            width: accent.width
            height: accent.height

            AccentButtonStyle {
                id: accent
                text: "Check assigned accounts"
                symbol: "arrow.right"
            }
        }

        OutlineButtonStyle {
            id: outline
            text: "Sources"
        }
    }

    TestCase {
        name: "Styles"
        when: windowShown

        function fuzzyCompare(actual, expected, message) {
            verify(Math.abs(actual - expected) < 0.002, message + ": " + actual + " instead of " + expected);
        }

        function test_colours() {
            fuzzyCompare(Theme.talvoPink.r, 0.94, "pink red");
            fuzzyCompare(Theme.talvoPink.g, 0.0, "pink green");
            fuzzyCompare(Theme.talvoPink.b, 0.52, "pink blue");
            compare(Theme.talvoPink.a, 1.0);
            fuzzyCompare(Theme.talvoMuted.r, 0.57, "muted red");
            fuzzyCompare(Theme.talvoMuted.g, 0.62, "muted green");
            fuzzyCompare(Theme.talvoMuted.b, 0.72, "muted blue");
            verify(Qt.colorEqual(Theme.talvoPink, Theme.talvoPink));
        }

        function test_accentLooksDisabledInsideADisabledContainer() {
            compare(accent.opacity, 1.0);
            container.enabled = false;
            verify(!accent.enabled);
            compare(accent.opacity, 0.45);
            container.enabled = true;
            compare(accent.opacity, 1.0);
            accent.enabled = false;
            compare(accent.opacity, 0.45);
            accent.enabled = true;
        }

        function test_accentPressLowersOnlyTheFill() {
            const fill = accent.background;
            fuzzyCompare(fill.color.a, 1.0, "fill at rest");
            mousePress(accent);
            verify(accent.down);
            fuzzyCompare(fill.color.a, 0.65, "fill pressed");
            compare(accent.opacity, 1.0);
            compare(accent.contentItem.opacity, 1.0);
            compare(accent.contentItem.color, Qt.color("white"));
            mouseRelease(accent);
            fuzzyCompare(fill.color.a, 1.0, "fill released");
            compare(fill.radius, 12);
            compare(accent.leftPadding, 24);
            compare(accent.rightPadding, 24);
            compare(accent.topPadding, 16);
            compare(accent.bottomPadding, 16);
            compare(accent.font.pixelSize, 15);
        }

        function test_outlinePressRaisesTheFillAndKeepsTheBorder() {
            const fill = outline.background;
            fuzzyCompare(fill.color.a, 0.045, "fill at rest");
            fuzzyCompare(fill.border.color.a, 0.15, "border at rest");
            compare(fill.border.width, 1);
            mousePress(outline);
            fuzzyCompare(fill.color.a, 0.12, "fill pressed");
            fuzzyCompare(fill.border.color.a, 0.15, "border pressed");
            mouseRelease(outline);
            compare(fill.radius, 12);
        }

        function test_outlineHasNoDisabledLook() {
            const before = grabImage(outline);
            let clicked = 0;
            const count = function () { ++clicked; };
            outline.clicked.connect(count);
            outline.enabled = false;
            waitForRendering(outline);
            const after = grabImage(outline);
            compare(outline.opacity, 1.0);
            verify(after.equals(before), "a disabled outline button looks the same");
            mouseClick(outline);
            compare(clicked, 0, "only its action stops");
            outline.enabled = true;
            mouseClick(outline);
            compare(clicked, 1);
            outline.clicked.disconnect(count);
        }
    }
}
