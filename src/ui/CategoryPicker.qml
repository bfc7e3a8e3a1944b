// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls.Basic

// A pop-up list of texts for the dark window.
ComboBox {
    id: control

    font.pixelSize: Theme.body
    implicitContentWidthPolicy: ComboBox.WidestTextWhenCompleted
    leftPadding: 12
    rightPadding: 12 + indicatorIcon.width + 8
    topPadding: 7
    bottomPadding: 7

    contentItem: Text {
        text: control.displayText
        textFormat: Text.PlainText
        font: control.font
        color: "white"
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    indicator: Text {
        id: indicatorIcon
        x: control.width - width - 12
        anchors.verticalCenter: parent.verticalCenter
        text: "⌄"
        font.pixelSize: Theme.body
        color: Theme.secondary
    }

    background: Rectangle {
        implicitWidth: 140
        implicitHeight: 30
        radius: 7
        color: Qt.rgba(1, 1, 1, control.down ? 0.14 : 0.08)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, control.visualFocus ? 0.4 : 0.12)
    }

    delegate: ItemDelegate {
        id: option

        required property int index
        required property string modelData

        width: ListView.view ? ListView.view.width : implicitWidth
        highlighted: control.highlightedIndex === option.index
        font: control.font
        contentItem: Text {
            text: option.modelData
            textFormat: Text.PlainText
            font: option.font
            color: "white"
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: option.highlighted ? Qt.rgba(Theme.systemBlue.r, Theme.systemBlue.g, Theme.systemBlue.b, 0.6)
                                      : "transparent"
            radius: 5
        }
    }

    popup: Popup {
        y: control.height + 4
        width: Math.max(control.width, 220)
        implicitHeight: Math.min(contentItem.implicitHeight + 8, 420)
        padding: 4

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }

        background: Rectangle {
            color: Qt.rgba(0.09, 0.11, 0.16, 1)
            radius: 8
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.12)
        }
    }
}
