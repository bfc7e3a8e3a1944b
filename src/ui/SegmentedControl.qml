// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Templates as T

// A row of segments of which one is selected. `picked` reports a choice of another segment by
// the user; `current` is the selected tag.
Rectangle {
    id: control

    // [{ tag, label }, …] in display order.
    property var segments: []
    property string current

    signal picked(string tag)

    implicitWidth: row.implicitWidth + 4
    implicitHeight: row.implicitHeight + 4
    radius: 8
    color: Qt.rgba(1, 1, 1, 0.06)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.1)
    opacity: control.enabled ? 1.0 : 0.5

    Row {
        id: row
        x: 2
        y: 2

        Repeater {
            model: control.segments

            T.Button {
                id: segment

                required property var modelData
                readonly property bool selected: control.current === segment.modelData.tag

                objectName: "segment-" + segment.modelData.tag
                implicitWidth: segment.implicitContentWidth + segment.leftPadding + segment.rightPadding
                implicitHeight: segment.implicitContentHeight + segment.topPadding + segment.bottomPadding
                leftPadding: 14
                rightPadding: 14
                topPadding: 6
                bottomPadding: 6
                font.pixelSize: Theme.body
                text: segment.modelData.label

                contentItem: Text {
                    text: segment.text
                    textFormat: Text.PlainText
                    font: segment.font
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                }

                background: Rectangle {
                    radius: 6
                    color: segment.selected ? Qt.rgba(1, 1, 1, 0.18)
                                            : Qt.rgba(1, 1, 1, segment.down ? 0.08 : 0.0)
                }

                onClicked: {
                    if (control.current !== segment.modelData.tag)
                        control.picked(segment.modelData.tag);
                }
            }
        }
    }
}
