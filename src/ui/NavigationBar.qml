// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Templates as T

// The bar over a pushed screen: a back button and the screen's title.
Rectangle {
    id: bar

    property string title

    signal back

    implicitHeight: 52
    color: Qt.rgba(1, 1, 1, 0.03)

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Qt.rgba(1, 1, 1, 0.08)
    }

    T.Button {
        id: backButton

        objectName: "back"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        padding: 6
        leftPadding: 8
        rightPadding: 12
        implicitWidth: backButton.implicitContentWidth + backButton.leftPadding + backButton.rightPadding
        implicitHeight: backButton.implicitContentHeight + backButton.topPadding + backButton.bottomPadding
        text: "Back"
        font.pixelSize: Theme.body
        hoverEnabled: true
        onClicked: bar.back()

        contentItem: Row {
            spacing: 4

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.left"
                iconSize: 16
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: backButton.text
                textFormat: Text.PlainText
                font: backButton.font
                color: "white"
            }
        }

        background: Rectangle {
            radius: 7
            color: Qt.rgba(1, 1, 1, backButton.down ? 0.14 : (backButton.hovered ? 0.08 : 0.0))
        }
    }

    Text {
        objectName: "title"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * (backButton.width + 32))
        text: bar.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.body
        font.weight: Font.DemiBold
        color: "white"
    }
}
