// SPDX-License-Identifier: GPL-3.0-or-later
// A player killed at any moment of an import (SIGKILL: no clean-up runs) leaves storage that the
// next start reads consistently: the library file is either whole or absent, never torn; the
// account item is one of the accounts imported; and the next start shows either that account's
// own library or none (then it asks for an import), never another account's entries.
#include "model/json.h"
#include "sample_service.h"
#include "state/player_state.h"
#include "storage/secret_service_store.h"
#include "storage/vault.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cstdio>

using namespace talvo;
using sample::SampleService;

namespace {

const char *kPlaylist = "#EXTM3U\n"
                        "#EXTINF:-1 group-title=\"News\",News One\n"
                        "{{base}}/streams/news.ts\n"
                        "#EXTINF:-1 group-title=\"Movies\",A Film\n"
                        "{{base}}/films/film.mp4\n";

Source xtreamSource(const QString &base)
{
    return Source{"Provider", "xtream", base, "user", "pw"};
}

Source playlistSource(const QString &base)
{
    return Source{"Playlist", "m3u", base + "/list.m3u", "", ""};
}

// The killed process: imports the two accounts in turn, forever, and says when each is synced.
int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString keyring = QString::fromLocal8Bit(argv[2]);
    const QString cacheDir = QString::fromLocal8Bit(argv[3]);
    const QString base = QString::fromLocal8Bit(argv[4]);
    SecretServiceStore store(keyring);
    PlayerState state(Settings{keyring, QUrl(), QString(), cacheDir}, store);
    for (;;) {
        for (const Source &source : {xtreamSource(base), playlistSource(base)}) {
            QCoro::waitFor(state.importSource(source));
            std::printf("%s\n", state.message() == u"Library Synced." ? "synced" : "failed");
            std::fflush(stdout);
        }
    }
}

} // namespace

class CrashSafetyTest : public QObject
{
    Q_OBJECT

    SampleService m_service;
    QString m_base;
    qsizetype m_xtreamCount = 0;
    qsizetype m_playlistCount = 0;

private slots:
    void initTestCase()
    {
        m_service.start();
        m_base = QString::fromStdString(m_service.baseUrl());
        m_service.setXtreamAccount("user", "pw");
        sample::GenerateOptions options;
        options.entries = 20'000; // large enough that sealing and writing take a while
        m_service.setCatalogue(sample::generateCatalogue(options));
        m_service.setPlaylist("/list.m3u", kPlaylist);

        // What each account's library holds.
        QTemporaryDir scratch;
        MemoryCredentialStore memory;
        PlayerState state(Settings{"scratch", QUrl(), QString(), scratch.path()}, memory);
        QCoro::waitFor(state.importSource(xtreamSource(m_base)));
        m_xtreamCount = state.items().size();
        QCoro::waitFor(state.importSource(playlistSource(m_base)));
        m_playlistCount = state.items().size();
        QVERIFY(m_xtreamCount > 1000);
        QCOMPARE(m_playlistCount, 2);
    }

    void killedImportLeavesConsistentStorage()
    {
        const QString keyring = "app.talvo.player.crash." + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QTemporaryDir cache;
        QRandomGenerator random(7); // the same kill points on every run
        int killedWithFile = 0;
        for (int round = 0; round < 10; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {"--child", keyring, cache.path(), m_base});
            QVERIFY(child.waitForStarted());
            // Let a few imports finish first in most rounds, then kill at a random moment.
            const int syncsFirst = round % 3;
            int synced = 0;
            while (synced < syncsFirst && child.waitForReadyRead(60'000)) {
                while (child.canReadLine())
                    synced += child.readLine().trimmed() == "synced";
            }
            QCOMPARE(synced >= syncsFirst, true);
            QTest::qWait(int(random.bounded(20, 700)));
            child.kill();
            QVERIFY(child.waitForFinished(30'000));

            SecretServiceStore store(keyring);
            Vault vault(store, cache.path());
            const bool fileExists = QFile::exists(vault.libraryPath());
            if (fileExists) {
                QVERIFY2(vault.readLibrary().has_value(), "the library file was left torn");
                ++killedWithFile;
            }
            std::optional<Source> account;
            if (const auto bytes = store.find(Vault::kSourceItem)) {
                RecordReader reader;
                account = reader.readSource(*bytes);
                QVERIFY2(account.has_value(), "the account item was left unreadable");
                QVERIFY(account->sameAccount(xtreamSource(m_base)) || account->sameAccount(playlistSource(m_base)));
            }

            PlayerState restarted(Settings{keyring, QUrl(), QString(), cache.path()}, store);
            if (restarted.items().isEmpty()) {
                QVERIFY(restarted.needsInitialImport());
            } else {
                QVERIFY(account.has_value());
                const qsizetype expected = account->type == u"m3u" ? m_playlistCount : m_xtreamCount;
                QCOMPARE(restarted.items().size(), expected); // that account's library, whole
            }
        }
        QVERIFY(killedWithFile > 0);
    }
};

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    CrashSafetyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_crash_safety.moc"
