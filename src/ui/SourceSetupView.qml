// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.State
import Talvo.Ui

// The connect form: an activation code or this machine's device ID (looked up on the portal),
// or a typed M3U playlist or Xtream account (handed back to the root to import).
ScrollView {
    id: form

    required property PlayerState playerState
    // What the user typed; the root owns these and keeps them while the form is hidden.
    property string name
    property string type
    property string address
    property string username
    property string password
    property bool canCancel: false

    // The user gave up switching accounts.
    signal cancel
    // The form connected an account found through the portal by itself.
    signal connected
    // The user asked to connect the typed M3U or Xtream account.
    signal connect

    // Screen state, afresh each time the form is built.
    property string method: "code"
    property string mediaCode: ""
    property bool copied: false

    readonly property bool busy: form.playerState.busy
    readonly property var accounts: form.playerState.managedAccounts

    contentWidth: availableWidth
    // Scroll indicators stay visible while there is anything to scroll.
    ScrollBar.vertical.policy: form.contentHeight > form.availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    onMediaCodeChanged: {
        const kept = UiSupport.leadingCharacters(form.mediaCode, 128);
        if (kept !== form.mediaCode)
            form.mediaCode = kept;
    }

    // The user picked another login method.
    function changeMethod(tag) {
        form.method = tag;
        form.playerState.managedAccounts = [];
        form.playerState.message = "";
        form.copied = false;
        if (tag === "m3u" || tag === "xtream")
            form.type = tag;
    }

    function copyDevice() {
        UiSupport.copyText(form.playerState.device);
        form.copied = true;
    }

    // Asks the portal for the accounts assigned to the code or to this machine; a single one
    // is connected at once, several are offered in the chooser.
    function lookup() {
        const state = form.playerState;
        state.startLookup(form.method, form.mediaCode).then(function () {
            if (form && state.managedAccounts.length === 1)
                form.use(state.managedAccounts[0]);
        });
    }

    // Connects one portal account, under the typed name when there is one.
    function use(account) {
        const state = form.playerState;
        const given = account.source;
        const chosen = state.makeSource(UiSupport.isBlank(form.name) ? given.name : UiSupport.trimmed(form.name),
                                        given.type, given.address, given.username, given.password);
        state.startImport(chosen).then(function () {
            if (!form || !state.hasSource)
                return;
            const now = state.source;
            if (now.address === chosen.address && now.username === chosen.username
                    && now.password === chosen.password) {
                form.mediaCode = "";
                form.connected();
            }
        });
    }

    RowLayout {
        width: form.availableWidth
        spacing: 56

        // Introduction.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 36 + 24
            Layout.bottomMargin: 36
            Layout.leftMargin: 12
            spacing: 22

            Text {
                Layout.fillWidth: true
                // Wrapped text: the width comes from the layout, never from the text.
                Layout.preferredWidth: 0
                text: "Your library\nstarts here."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 48
                font.letterSpacing: -1.5
                color: "white"
            }

            Text {
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                text: "Connect with an activation code or your assigned device. You can also add an M3U playlist or Xtream account."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 16
                lineHeightMode: Text.FixedHeight
                lineHeight: paragraphMetrics.lineSpacing + 7
                color: Theme.talvoMuted

                FontMetrics {
                    id: paragraphMetrics
                    font.pixelSize: 16
                }
            }

            ColumnLayout {
                Layout.topMargin: 12
                spacing: 18

                Repeater {
                    model: [
                        { symbol: "rectangle.stack", text: "Activation Code, Device, M3U and Xtream" },
                        { symbol: "lock.shield", text: "Credentials protected in your Mac Keychain" },
                        { symbol: "clock.arrow.circlepath", text: "Saved library for a quicker next visit" }
                    ]

                    Row {
                        id: feature

                        required property var modelData

                        spacing: 6

                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: feature.modelData.symbol
                            iconSize: 13
                            color: Theme.talvoMuted
                        }

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: feature.modelData.text
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Theme.talvoMuted
                        }
                    }
                }
            }
        }

        // Form card.
        Rectangle {
            id: card

            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 36
            Layout.bottomMargin: 36
            Layout.rightMargin: 12
            implicitHeight: cardContent.implicitHeight + 60
            radius: 22
            color: Qt.rgba(1, 1, 1, 0.03)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.08)

            ColumnLayout {
                id: cardContent

                anchors {
                    left: parent.left
                    right: parent.right
                    top: parent.top
                    margins: 30
                }
                spacing: 22

                Text {
                    text: "Connect your media account"
                    textFormat: Text.PlainText
                    font.pixelSize: 26
                    font.letterSpacing: -0.5
                    color: "white"
                }

                ColumnLayout {
                    spacing: 9

                    Text {
                        text: "Login method"
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Theme.talvoMuted
                    }

                    SegmentedControl {
                        objectName: "loginMethod"
                        // Its own label is not shown; the caption above says the same.
                        Accessible.name: "Login method"
                        enabled: !form.busy
                        current: form.method
                        segments: [
                            { tag: "code", label: "Activation Code" },
                            { tag: "device", label: "Device" },
                            { tag: "m3u", label: "M3U" },
                            { tag: "xtream", label: "Xtream" }
                        ]
                        onPicked: tag => form.changeMethod(tag)
                    }
                }

                FormField {
                    objectName: "nameField"
                    Layout.fillWidth: true
                    title: "Account name (optional)"
                    placeholder: "My library"
                    text: form.name
                    enabled: !form.busy
                    onEdited: text => form.name = text
                }

                // Activation code.
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: form.method === "code"
                    spacing: 22

                    FormField {
                        objectName: "codeField"
                        Layout.fillWidth: true
                        title: "Activation Code"
                        placeholder: "Enter your media activation code"
                        text: form.mediaCode
                        enabled: !form.busy
                        onEdited: text => form.mediaCode = text
                    }

                    Text {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 0
                        text: "Your administrator gives you this code when they assign an account to you."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: Theme.talvoMuted
                    }

                    AccentButtonStyle {
                        objectName: "connectAccount"
                        text: "Connect account"
                        symbol: "arrow.right"
                        enabled: !form.busy && !UiSupport.isBlank(form.mediaCode)
                        onClicked: form.lookup()
                    }
                }

                // This machine's device ID.
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: form.method === "device"
                    spacing: 22

                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: devicePanel.implicitHeight + 32
                        radius: 12
                        color: Qt.rgba(1, 1, 1, 0.035)

                        ColumnLayout {
                            id: devicePanel

                            anchors {
                                left: parent.left
                                right: parent.right
                                top: parent.top
                                margins: 16
                            }
                            spacing: 12

                            Text {
                                text: "Your Device ID"
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: Theme.talvoMuted
                            }

                            TextEdit {
                                objectName: "deviceId"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 0
                                text: form.playerState.device
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.WrapAnywhere
                                font.pixelSize: 12
                                font.family: "monospace"
                                color: "white"
                                selectionColor: Qt.rgba(Theme.talvoPink.r, Theme.talvoPink.g, Theme.talvoPink.b, 0.5)
                            }

                            PlainButton {
                                objectName: "copyDevice"
                                text: form.copied ? "Copied" : "Copy Device ID"
                                font.pixelSize: 12
                                onClicked: form.copyDevice()
                            }
                        }
                    }

                    Text {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 0
                        text: "Ask your administrator to assign an account to this Device ID under Device ID To Login, then check below."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        lineHeightMode: Text.FixedHeight
                        lineHeight: smallMetrics.lineSpacing + 4
                        color: Theme.talvoMuted

                        FontMetrics {
                            id: smallMetrics
                            font.pixelSize: 12
                        }
                    }

                    AccentButtonStyle {
                        objectName: "checkAccounts"
                        text: "Check assigned accounts"
                        symbol: "arrow.right"
                        enabled: !form.busy
                        onClicked: form.lookup()
                    }
                }

                // M3U playlist.
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: form.method === "m3u"
                    spacing: 22

                    FormField {
                        objectName: "playlistField"
                        Layout.fillWidth: true
                        title: "Playlist URL"
                        placeholder: "https://provider.example/playlist.m3u"
                        text: form.address
                        enabled: !form.busy
                        onEdited: text => form.address = text
                    }

                    AccentButtonStyle {
                        objectName: "connectPlaylist"
                        text: "Connect library"
                        symbol: "arrow.right"
                        enabled: !form.busy && !UiSupport.isBlank(form.address)
                        onClicked: form.connect()
                    }
                }

                // Xtream account.
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: form.method === "xtream"
                    spacing: 22

                    FormField {
                        objectName: "serverField"
                        Layout.fillWidth: true
                        title: "Server address"
                        placeholder: "https://provider.example:8080"
                        text: form.address
                        enabled: !form.busy
                        onEdited: text => form.address = text
                    }

                    FormField {
                        objectName: "usernameField"
                        Layout.fillWidth: true
                        title: "Username"
                        placeholder: "Your provider username"
                        text: form.username
                        enabled: !form.busy
                        onEdited: text => form.username = text
                    }

                    FormField {
                        objectName: "passwordField"
                        Layout.fillWidth: true
                        title: "Password"
                        placeholder: "Your provider password"
                        secret: true
                        text: form.password
                        enabled: !form.busy
                        onEdited: text => form.password = text
                    }

                    AccentButtonStyle {
                        objectName: "connectXtream"
                        text: "Connect library"
                        symbol: "arrow.right"
                        enabled: !form.busy && !UiSupport.isBlank(form.address) && form.username !== ""
                                 && form.password !== ""
                        onClicked: form.connect()
                    }
                }

                // Account chooser, for two or more accounts found on the portal.
                Text {
                    objectName: "chooserCaption"
                    visible: form.accounts.length >= 2
                    text: "Choose your account"
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: "white"
                }

                Repeater {
                    model: form.accounts.length >= 2 ? form.accounts : []

                    OutlineButtonStyle {
                        id: choice

                        required property var modelData
                        required property int index

                        objectName: "account-" + choice.index
                        text: choice.modelData.name
                        enabled: !form.busy
                        onClicked: form.use(choice.modelData)
                    }
                }

                PlainButton {
                    objectName: "cancel"
                    visible: form.canCancel
                    text: "Cancel"
                    onClicked: form.cancel()
                }

                Text {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    text: "Talvo is a player. Your media comes from the account you connect."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    lineHeightMode: Text.FixedHeight
                    lineHeight: footerMetrics.lineSpacing + 4
                    color: Theme.talvoMuted

                    FontMetrics {
                        id: footerMetrics
                        font.pixelSize: 11
                    }
                }
            }
        }
    }
}
