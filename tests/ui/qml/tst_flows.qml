// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Talvo.State
import Talvo.Test
import Talvo.Ui

// The whole player driven as a user drives it: connect by playlist, Xtream account, activation
// code and device ID; home; a section's browser with category and search; a series' episodes;
// playback; "Sync"; "Sources" and "Cancel"; the status line and the first import at start-up.
Rectangle {
    id: window

    width: 1280
    height: 800
    color: Qt.rgba(0.025, 0.035, 0.065, 1)

    Component {
        id: rootComponent

        PlayerRoot {
            anchors.fill: parent
        }
    }

    TestCase {
        id: test

        name: "Flows"
        when: windowShown

        property var root: null
        readonly property int patience: 30000
        readonly property string generic: "Operation Could Not Be Completed. Check Your Connection And Retry."

        // --- helpers -----------------------------------------------------------------------

        function start(state, drawn) {
            test.root = createTemporaryObject(rootComponent, window, { playerState: state });
            verify(test.root, "the root screen was not created");
            if (drawn !== false)
                waitForRendering(test.root);
            return test.root;
        }

        function item(name, from) {
            const found = findChild(from || test.root, name);
            verify(found, "nothing named " + name);
            return found;
        }

        // The texts of every visible text item under `from`.
        function visibleTexts(from) {
            const texts = [];
            const walk = function (node) {
                if (!node || node.visible === false)
                    return;
                if (node.textFormat !== undefined && typeof node.text === "string" && node.text !== "")
                    texts.push(node.text);
                const children = node.children || [];
                for (let i = 0; i < children.length; ++i)
                    walk(children[i]);
                if (node.contentItem && node.contentItem.parent === node)
                    walk(node.contentItem);
            };
            walk(from || test.root);
            return texts;
        }

        function shows(text, from) {
            return visibleTexts(from).indexOf(text) >= 0;
        }

        function waitUntilShown(text, from) {
            tryVerify(function () { return test.shows(text, from); }, test.patience, "\"" + text + "\" never appeared");
        }

        // Scrolls every scroll area that holds `target` until it is in view, as a user would.
        function scrollIntoView(target) {
            let scrolled = false;
            for (let node = target.parent; node; node = node.parent) {
                if (node.contentY === undefined || node.flickableDirection === undefined)
                    continue;
                const top = target.mapToItem(node.contentItem, 0, 0).y;
                const bottom = top + target.height;
                const maxY = Math.max(0, node.contentHeight - node.height);
                if (top < node.contentY) {
                    node.contentY = Math.max(0, top - 12);
                    scrolled = true;
                } else if (bottom > node.contentY + node.height) {
                    node.contentY = Math.min(maxY, bottom - node.height + 12);
                    scrolled = true;
                }
            }
            if (scrolled)
                waitForRendering(target);
        }

        function click(target) {
            verify(target.visible, (target.objectName || target.text) + " is not visible");
            scrollIntoView(target);
            mouseClick(target);
        }

        // Waits until the running lookup and import have ended; then the account is connected.
        function waitForConnected(state) {
            const running = ["Checking your media account…", "Account found. Connecting your library…",
                             "Importing Library…"];
            tryVerify(function () { return !state.busy && running.indexOf(state.message) < 0; }, test.patience);
            if (!state.hasSource)
                fail("not connected: " + state.message + " / keyring: " + Fixture.keyringProbe());
        }

        function input(fieldName) {
            return item("input", item(fieldName));
        }

        function typeInto(field, text) {
            scrollIntoView(field);
            mouseClick(field);
            field.selectAll();
            keyClick(Qt.Key_Backspace);
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i]);
            compare(field.text, text);
        }

        function stack() {
            return item("stack");
        }

        function waitForStack(depth) {
            tryVerify(function () { return test.stack().depth === depth && !test.stack().busy; }, test.patience);
            waitForRendering(test.root);
        }

        function back() {
            click(item("back"));
        }

        function tileCount(title) {
            return item("count", item("section-" + title)).text;
        }

        function connectXtream(state, name) {
            state.startImport(state.makeSource(name, "xtream", Fixture.base, Fixture.username, Fixture.password));
            waitForConnected(state);
            compare(state.message, "Library Synced.");
        }

        // The names on the cards the grid shows now, in reading order.
        function cardNames(grid) {
            const names = [];
            const cells = grid.contentItem.children;
            for (let i = 0; i < cells.length; ++i) {
                const cell = cells[i];
                if (!cell.visible)
                    continue;
                for (let j = 0; j < cell.children.length; ++j) {
                    const card = cell.children[j];
                    if (card.objectName.indexOf("card-") === 0)
                        names.push({ name: card.name, y: cell.y, x: cell.x });
                }
            }
            names.sort(function (a, b) { return a.y - b.y || a.x - b.x; });
            return names.map(function (card) { return card.name; });
        }

        function pickCategory(browser, label) {
            const picker = item("categoryPicker", browser);
            click(picker);
            tryVerify(function () { return picker.popup.opened; }, test.patience);
            const index = picker.model.indexOf(label);
            verify(index >= 0, label + " is not offered");
            const list = picker.popup.contentItem;
            list.positionViewAtIndex(index, 0);
            let option = null;
            tryVerify(function () { option = list.itemAtIndex(index); return option !== null; }, test.patience);
            mouseClick(option);
            tryVerify(function () { return !picker.popup.visible; }, test.patience);
            compare(picker.currentText, label);
        }

        function screenshot(name) {
            const path = Fixture.screenshotPath(name);
            if (path === "")
                return;
            waitForRendering(test.root);
            wait(300);
            grabImage(test.root).save(path);
        }

        // --- first connect -----------------------------------------------------------------

        function test_01_firstConnectByPlaylist() {
            const state = Fixture.newState();
            start(state);
            verify(item("sourceSetup").visible);
            verify(item("sources").visible);
            verify(!item("sync").visible, "no Sync without an account");
            verify(!item("cancel").visible, "no Cancel without an account");
            verify(!item("statusLine").visible);
            verify(shows("Your library\nstarts here."));
            verify(shows("Credentials protected in your Mac Keychain"));
            screenshot("connect.png");

            // "Sources" with nothing connected leaves the form where it is.
            click(item("sources"));
            verify(item("sourceSetup").visible);

            click(item("segment-m3u"));
            compare(test.root.type, "m3u");
            const connect = item("connectPlaylist");
            verify(!connect.enabled);
            compare(connect.opacity, 0.45);
            typeInto(input("playlistField"), "   ");
            verify(!connect.enabled, "an address of spaces is no address");

            // A failed first connect keeps the form, with the reason in the status line.
            typeInto(input("playlistField"), "http://127.0.0.1:1/list.m3u");
            click(connect);
            tryCompare(item("statusLine"), "text", "Cannot Reach The Service. Check Your Connection.", test.patience);
            verify(!state.hasSource);
            verify(item("sourceSetup").visible);
            compare(input("playlistField").text, "http://127.0.0.1:1/list.m3u");

            typeInto(input("playlistField"), Fixture.base + "/playlist.m3u");
            verify(connect.enabled);
            compare(connect.opacity, 1.0);
            typeInto(input("nameField"), "   ");

            click(connect);
            tryVerify(function () { return state.hasSource; }, test.patience);
            tryCompare(item("statusLine"), "text", "Library Synced.");
            verify(item("statusLine").visible);
            tryVerify(function () { return findChild(test.root, "home") !== null; }, test.patience);
            compare(item("libraryName").text, "My library", "a name of spaces becomes My library");
            compare(tileCount("Live TV"), "1 Available");
            compare(tileCount("Movies"), "2 Available");
            compare(tileCount("Series"), "0 Available");
            verify(item("sync").visible);
            verify(!item("busyIndicator").visible);
        }

        function test_02_connectXtreamAndBrowse() {
            const state = Fixture.newState();
            start(state);
            click(item("segment-xtream"));
            compare(test.root.type, "xtream");
            const connect = item("connectXtream");
            typeInto(input("serverField"), "  ");
            typeInto(input("usernameField"), Fixture.username);
            typeInto(input("passwordField"), Fixture.password);
            verify(!connect.enabled, "an address of spaces keeps Connect library disabled");
            typeInto(input("serverField"), Fixture.base);
            verify(connect.enabled);
            typeInto(input("passwordField"), "");
            verify(!connect.enabled, "an empty password keeps Connect library disabled");
            typeInto(input("passwordField"), Fixture.password);
            compare(input("passwordField").echoMode, TextInput.Password);
            typeInto(input("nameField"), " Den ");
            click(connect);
            waitForConnected(state);
            compare(state.source.name, " Den ", "a typed name is used as typed");
            compare(state.source.type, "xtream");
            compare(item("statusLine").text, "Library Synced.");
            compare(tileCount("Live TV"), "5 Available");
            compare(tileCount("Movies"), "2 Available");
            compare(tileCount("Series"), "3 Available");
            screenshot("home.png");

            // Live TV: every channel, then narrowed by search and category.
            click(item("section-Live TV"));
            waitForStack(2);
            const browser = stack().currentItem;
            compare(browser.objectName, "libraryView");
            compare(item("title", item("navigationBar")).text, "Live TV");
            compare(item("countLine", browser).text, "5 Titles");
            compare(item("categoryPicker", browser).model, ["All", "News", "Sports"]);
            const grid = item("grid", browser);
            tryCompare(grid, "count", 5);
            compare(cardNames(grid), ["BBC News", "NEWS 24", "Nèws Paris", "Sport One", "Sportsnet"]);
            // Artwork loads on its own; a channel without any keeps its symbol.
            tryVerify(function () { return !item("placeholder", item("card-BBC News", grid)).visible; }, test.patience);
            const symbol = item("placeholder", item("card-NEWS 24", grid));
            verify(symbol.visible);
            compare(symbol.symbol, "tv");
            screenshot("browser.png");

            typeInto(item("searchField", browser), "news");
            tryCompare(item("countLine", browser), "text", "2 Titles");
            tryVerify(function () { return test.cardNames(grid).length === 2; }, test.patience);
            compare(cardNames(grid), ["BBC News", "NEWS 24"], "case ignored, the accented name not found");

            pickCategory(browser, "Sports");
            tryCompare(item("countLine", browser), "text", "0 Titles");
            typeInto(item("searchField", browser), "sport");
            tryCompare(item("countLine", browser), "text", "2 Titles");
            typeInto(item("searchField", browser), " ");
            tryCompare(item("countLine", browser), "text", "1 Titles");
            compare(cardNames(grid), ["Sport One"]);

            // Back home and in again: the browser starts afresh.
            back();
            waitForStack(1);
            verify(item("home").visible);
            click(item("section-Live TV"));
            waitForStack(2);
            compare(item("countLine", stack().currentItem).text, "5 Titles");
            compare(item("searchField", stack().currentItem).text, "");
            back();
            waitForStack(1);
        }

        function test_03_seriesOpenTheirEpisodes() {
            const state = Fixture.newState();
            connectXtream(state, "Series test");
            start(state);
            click(item("section-Series"));
            waitForStack(2);
            const browser = stack().currentItem;
            compare(item("countLine", browser).text, "3 Titles");
            const grid = item("grid", browser);
            tryCompare(grid, "count", 3);
            compare(item("placeholder", item("card-Harbour Lights", grid)).symbol, "film");

            Fixture.clearRequests();
            click(item("card-Harbour Lights", grid));
            waitForStack(3);
            const episodes = stack().currentItem;
            compare(episodes.objectName, "episodesView");
            compare(item("title", item("navigationBar")).text, "Harbour Lights");
            tryVerify(function () { return findChild(episodes, "episodeBrowser") !== null; }, test.patience);
            const seasons = item("episodeBrowser", episodes);
            tryCompare(item("countLine", seasons), "text", "3 Titles");
            compare(item("categoryPicker", seasons).model, ["All", "Season 1", "Season 2"]);
            const episodeGrid = item("grid", seasons);
            tryCompare(episodeGrid, "count", 3);
            compare(cardNames(episodeGrid), ["Arrival", "Harbour", "Storm"]);
            compare(Fixture.requests("get_series_info"), 1);
            screenshot("episodes.png");

            pickCategory(seasons, "Season 2");
            tryCompare(item("countLine", seasons), "text", "1 Titles");

            // An episode plays; coming back loads the episodes again and keeps the season.
            click(item("card-Storm", episodeGrid));
            waitForStack(4);
            compare(stack().currentItem.objectName, "playbackView");
            compare(item("title", item("navigationBar")).text, "Storm");
            back();
            waitForStack(3);
            tryVerify(function () { return Fixture.requests("get_series_info") === 2; }, test.patience);
            compare(item("countLine", seasons).text, "1 Titles");
            back();
            waitForStack(2);

            click(item("card-Empty Show", grid));
            waitForStack(3);
            waitUntilShown("No Episodes Available.", stack().currentItem);
            verify(!item("loading", stack().currentItem).visible);
            verify(findChild(stack().currentItem, "episodeBrowser") === null);
            back();
            waitForStack(2);

            click(item("card-Broken Show", grid));
            waitForStack(3);
            waitUntilShown("This Source Has No Structured Episodes.", stack().currentItem);
            back();
            waitForStack(2);
            back();
            waitForStack(1);
        }

        function test_04_otherCardsPlay() {
            const state = Fixture.newState();
            connectXtream(state, "Playback test");
            start(state);
            click(item("section-Movies"));
            waitForStack(2);
            const grid = item("grid", stack().currentItem);
            tryCompare(grid, "count", 2);
            click(item("card-The Long Road", grid));
            waitForStack(3);
            const playback = stack().currentItem;
            compare(playback.objectName, "playbackView");
            compare(playback.item.name, "The Long Road");
            compare(item("title", item("navigationBar")).text, "The Long Road");
            back();
            waitForStack(2);
            back();
            waitForStack(1);
        }

        // --- portal accounts ---------------------------------------------------------------

        function test_05_activationCodeWithOneAccount() {
            const state = Fixture.newState();
            start(state);
            const connect = item("connectAccount");
            verify(!connect.enabled);
            typeInto(input("codeField"), "   ");
            verify(!connect.enabled, "a code of spaces keeps Connect account disabled");
            typeInto(input("codeField"), " ONE ");
            verify(connect.enabled);
            Fixture.delayPortal(800);
            click(connect);
            tryCompare(item("statusLine"), "text", "Checking your media account…");
            verify(shows("Please wait…"));
            verify(!item("loginMethod").enabled);
            verify(!item("codeField").enabled);
            waitForConnected(state);
            compare(state.source.name, "Talvo account 7");
            compare(item("statusLine").text, "Library Synced.");
            tryVerify(function () { return findChild(test.root, "home") !== null; }, test.patience);
            compare(tileCount("Live TV"), "5 Available");

            // The form comes back with the code emptied.
            click(item("sources"));
            tryVerify(function () { return findChild(test.root, "sourceSetup") !== null; }, test.patience);
            compare(input("codeField").text, "");
            verify(!item("chooserCaption").visible);
            click(item("cancel"));
            tryVerify(function () { return findChild(test.root, "home") !== null; }, test.patience);
        }

        function test_06_activationCodeWithSeveralAccounts() {
            const state = Fixture.newState();
            start(state);
            typeInto(input("codeField"), "MANY");
            click(item("connectAccount"));
            tryVerify(function () { return item("chooserCaption").visible; }, test.patience);
            compare(item("statusLine").text, "Choose the account you want to connect.");
            compare(item("chooserCaption").text, "Choose your account");
            compare(item("account-0").text, "Talvo account 41");
            compare(item("account-1").text, "Talvo account 42");
            compare(item("account-2").text, "Talvo account 43");
            verify(!state.hasSource, "several accounts wait for a choice");
            screenshot("chooser.png");

            // A choice that fails leaves the form and the chooser as they were.
            click(item("account-2"));
            tryVerify(function () { return !state.busy && state.message !== "Importing Library…"; }, test.patience);
            compare(item("statusLine").text, "Provider Account Is Not Active.");
            verify(!state.hasSource);
            verify(item("chooserCaption").visible);

            typeInto(input("nameField"), "  Family  ");
            click(item("account-1"));
            waitForConnected(state);
            compare(state.source.name, "Family", "the typed name without its spaces");
            compare(state.source.type, "m3u");
            tryVerify(function () { return findChild(test.root, "home") !== null; }, test.patience);

            // "Sources" shows the same accounts again until the method changes.
            click(item("sources"));
            tryVerify(function () { return findChild(test.root, "sourceSetup") !== null; }, test.patience);
            verify(item("chooserCaption").visible);
            compare(item("account-1").text, "Talvo account 42");
            compare(input("nameField").text, "  Family  ");
            click(item("segment-device"));
            verify(!item("chooserCaption").visible);
            verify(!item("statusLine").visible, "a method change clears the status line");
            click(item("cancel"));
            tryVerify(function () { return findChild(test.root, "home") !== null; }, test.patience);
        }

        function test_07_deviceId() {
            const state = Fixture.newState();
            start(state);
            click(item("segment-xtream"));
            click(item("segment-device"));
            compare(test.root.type, "xtream", "Device leaves the account type alone");
            compare(item("deviceId").text, state.device);
            verify(/^[0-9a-f]{64}$/.test(state.device));
            const copy = item("copyDevice");
            compare(copy.text, "Copy Device ID");
            Fixture.setClipboardText("something else");
            click(copy);
            compare(copy.text, "Copied");
            compare(Fixture.clipboardText(), state.device);
            screenshot("device.png");

            click(item("checkAccounts"));
            tryVerify(function () { return !state.busy && state.message !== "Checking your media account…"; }, test.patience);
            compare(item("statusLine").text, "No active account is assigned. Ask your administrator to add one under Activation Codes or Device ID To Login.");

            click(item("segment-m3u"));
            compare(test.root.type, "m3u");
            verify(!item("statusLine").visible);
            click(item("segment-device"));
            compare(item("copyDevice").text, "Copy Device ID", "a method change resets Copied");

            Fixture.assignToDevice(state.device);
            click(item("checkAccounts"));
            waitForConnected(state);
            compare(state.source.name, "Talvo account 9");
            tryVerify(function () { return findChild(test.root, "home") !== null; }, test.patience);
            compare(tileCount("Movies"), "2 Available");
        }

        function test_08_activationCodeIsCutAt128Characters() {
            const state = Fixture.newState();
            start(state);
            const field = input("codeField");
            Fixture.setClipboardText("A".repeat(200));
            mouseClick(field);
            keyClick("v", Qt.ControlModifier);
            compare(field.text.length, 128);
            compare(item("sourceSetup").mediaCode, "A".repeat(128));
        }

        // --- sync, sources, status -----------------------------------------------------------

        function test_09_syncSourcesAndCancel() {
            const state = Fixture.newState();
            connectXtream(state, "Sync test");
            Fixture.clearRequests();
            start(state);
            wait(300);
            compare(Fixture.requests(""), 0, "a library that was read at start-up is not fetched again");

            const sync = item("sync");
            verify(sync.enabled);
            Fixture.delayAccountCheck(4000);
            click(sync);
            tryCompare(item("statusLine"), "text", "Importing Library…");
            verify(item("busyIndicator").visible);
            verify(shows("Please wait…"));
            verify(!sync.enabled);
            compare(sync.opacity, 1.0, "the outline style has no disabled look");
            click(sync);
            tryVerify(function () { return !state.busy; }, test.patience);
            compare(Fixture.requests(""), 1, "a disabled Sync starts nothing");
            verify(sync.enabled);
            verify(!item("busyIndicator").visible);
            compare(item("statusLine").text, "Library Synced.");

            // "Sources" opens the form over the library; what was typed survives a cancel.
            click(item("sources"));
            tryVerify(function () { return findChild(test.root, "sourceSetup") !== null; }, test.patience);
            verify(item("cancel").visible);
            click(item("segment-xtream"));
            typeInto(input("serverField"), "http://typed.example");
            typeInto(input("usernameField"), "typed user");
            click(item("cancel"));
            tryVerify(function () { return findChild(test.root, "home") !== null; }, test.patience);
            compare(item("libraryName").text, "Sync test");
            click(item("sources"));
            tryVerify(function () { return findChild(test.root, "sourceSetup") !== null; }, test.patience);
            click(item("segment-xtream"));
            compare(input("serverField").text, "http://typed.example");
            compare(input("usernameField").text, "typed user");

            // A failed connect over a library closes the form and shows why above the library: a
            // refusal (401) has no sentence of its own and shows the generic one.
            click(item("segment-m3u"));
            typeInto(input("playlistField"), Fixture.base + "/live/nobody/wrong/1.m3u");
            typeInto(input("nameField"), "   ");
            click(item("connectPlaylist"));
            tryVerify(function () { return findChild(test.root, "home") !== null; }, test.patience);
            tryCompare(item("statusLine"), "text", test.generic);
            compare(state.source.name, "Sync test");
            compare(tileCount("Live TV"), "5 Available");
        }

        function test_10_firstImportAtStartUp() {
            const state = Fixture.stateWithSavedAccount("Saved TV");
            verify(state.hasSource);
            verify(state.needsInitialImport);
            Fixture.clearRequests();
            Fixture.delayAccountCheck(3000);
            start(state, false);
            verify(state.busy, "the import starts as the root appears");
            verify(item("busyIndicator").visible);
            verify(shows("Please wait…"));
            verify(!item("sync").enabled);
            compare(item("libraryName").text, "Saved TV");
            compare(tileCount("Live TV"), "0 Available");
            tryVerify(function () { return !state.busy; }, test.patience);
            compare(Fixture.requests(""), 1, "exactly one import at start-up");
            verify(!state.needsInitialImport);
            compare(item("statusLine").text, "Library Synced.");
            compare(tileCount("Live TV"), "5 Available");
            compare(tileCount("Series"), "3 Available");

            // Coming back to the root starts nothing more once a library was imported.
            click(item("section-Movies"));
            waitForStack(2);
            back();
            waitForStack(1);
            wait(300);
            compare(Fixture.requests(""), 1);
        }
    }
}
