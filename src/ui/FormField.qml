// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts

// A muted caption over a text field. `text` follows what is given; typing reports `edited`.
ColumnLayout {
    id: field

    property string title
    property string placeholder
    property string text
    property bool secret: false
    readonly property alias input: input

    signal edited(string text)

    spacing: 9

    Text {
        text: field.title
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Theme.talvoMuted
    }

    InputField {
        id: input
        objectName: "input"
        Layout.fillWidth: true
        placeholderText: field.placeholder
        text: field.text
        echoMode: field.secret ? TextInput.Password : TextInput.Normal
        onTextEdited: field.edited(input.text)
    }
}
