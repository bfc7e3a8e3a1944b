// SPDX-License-Identifier: GPL-3.0-or-later
// Secrets stay where they belong: an Xtream import and a portal lookup through PlayerState,
// against the sample service and the real keyring, write no password, portal token or library
// key to standard output or error, to the Qt message handler, or in clear to the cache folder;
// the token travels only in the portal request's Authorization header, the password only in
// Xtream query items; keyring items reveal nothing in their labels or attributes.
#include "sample_service.h"
#include "state/player_state.h"
#include "storage/secret_service_store.h"
#include "storage/vault.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QUuid>

#include <cstdio>
#include <unistd.h>

using namespace talvo;
using sample::PortalAccount;
using sample::SampleService;

namespace {

const QString kPassword = QStringLiteral("Pw7q-Xylo9-secret");
const QString kToken = QStringLiteral("Tk3v-Quartz8-portal");
const QString kPortalPassword = QStringLiteral("Pp5w-Zephyr2-handed");
const QString kUser = QStringLiteral("hygiene-user");

QStringList g_messages;

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

// Sends everything the process writes to fds 1 and 2, and every Qt message, to a file while it
// lives.
class OutputCapture
{
public:
    OutputCapture()
    {
        m_file.open();
        std::fflush(stdout);
        std::fflush(stderr);
        m_savedOut = dup(1);
        m_savedErr = dup(2);
        dup2(m_file.handle(), 1);
        dup2(m_file.handle(), 2);
        g_messages.clear();
        m_previous = qInstallMessageHandler(recordMessage);
    }
    ~OutputCapture() { restore(); }

    // Everything captured, output and messages together.
    QByteArray finish()
    {
        restore();
        m_file.seek(0);
        QByteArray all = m_file.readAll();
        for (const QString &message : std::as_const(g_messages))
            all += message.toUtf8() + '\n';
        return all;
    }

private:
    void restore()
    {
        if (m_savedOut < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(m_savedOut, 1);
        dup2(m_savedErr, 2);
        close(m_savedOut);
        close(m_savedErr);
        m_savedOut = m_savedErr = -1;
        qInstallMessageHandler(m_previous);
    }

    QTemporaryFile m_file;
    int m_savedOut = -1;
    int m_savedErr = -1;
    QtMessageHandler m_previous = nullptr;
};

// The forms a secret could leak in: as is, percent-encoded, hex, base64.
QList<QByteArray> formsOf(const QByteArray &secret)
{
    return {secret, secret.toPercentEncoding(), secret.toHex(), secret.toBase64(), secret.toHex().toUpper()};
}

std::optional<QByteArray> leakIn(const QByteArray &haystack, const QList<QByteArray> &secrets)
{
    for (const QByteArray &secret : secrets) {
        for (const QByteArray &form : formsOf(secret)) {
            if (haystack.contains(form))
                return form;
        }
    }
    return std::nullopt;
}

bool mentions(const std::string &text, const QString &secret)
{
    return text.find(secret.toStdString()) != std::string::npos ||
        text.find(secret.toUtf8().toPercentEncoding().toStdString()) != std::string::npos;
}

} // namespace

class SecretHygieneTest : public QObject
{
    Q_OBJECT

    SampleService m_service;
    QString m_keyringService = "app.talvo.player.hygiene." + QUuid::createUuid().toString(QUuid::WithoutBraces);

private slots:
    void importAndLookupLeakNothing()
    {
        m_service.start();
        const QString base = QString::fromStdString(m_service.baseUrl());
        m_service.setXtreamAccount(kUser.toStdString(), kPassword.toStdString());
        sample::GenerateOptions options;
        options.entries = 120;
        options.username = kUser.toStdString();
        options.password = kPassword.toStdString();
        m_service.setCatalogue(sample::generateCatalogue(options));
        m_service.setPortalToken(kToken.toStdString());
        m_service.setPortalReply("HYGIENE1", 200,
                                 sample::portalAccountsJson({PortalAccount{"5", "xui", base.toStdString(),
                                                                           "portal-user",
                                                                           kPortalPassword.toStdString()}}));

        QTemporaryDir cache;
        QVERIFY(cache.isValid());
        SecretServiceStore store(m_keyringService);
        const Settings settings{m_keyringService, QUrl(QString::fromStdString(m_service.portalBase())), kToken,
                                cache.path()};

        QString importMessage;
        QString lookupMessage;
        QString firstEntryName;
        int accounts = 0;
        bool busyAfter = true;
        QByteArray output;
        {
            OutputCapture capture;
            {
                PlayerState state(settings, store);
                QCoro::waitFor(state.importSource(Source{"Provider", "xtream", base, kUser, kPassword}));
                importMessage = state.message();
                if (!state.items().isEmpty())
                    firstEntryName = state.items().constFirst().name;
                QCoro::waitFor(state.findMediaAccounts("code", "HYGIENE1"));
                lookupMessage = state.message();
                accounts = int(state.managedAccounts().size());
                busyAfter = state.busy();
                // A restart reads the account and the library back.
                PlayerState restarted(settings, store);
                QCOMPARE(restarted.items().size(), state.items().size());
            }
            output = capture.finish();
        }
        QCOMPARE(importMessage, QString("Library Synced."));
        QVERIFY2(!firstEntryName.isEmpty(), "the import gave no entries");
        QCOMPARE(accounts, 1);
        QVERIFY(!busyAfter);
        QCOMPARE(lookupMessage, QString("Account found. Connecting your library…"));

        const std::optional<QByteArray> key = store.find(Vault::kKeyItem);
        QVERIFY(key && key->size() == Vault::kKeyBytes);
        const QList<QByteArray> secrets{kPassword.toUtf8(), kToken.toUtf8(), kPortalPassword.toUtf8(), *key};

        // Nothing written to stdout, stderr or the Qt message handler holds a secret.
        // (The failure names where, never the secret itself.)
        if (const auto leak = leakIn(output, secrets))
            QFAIL(qPrintable(QStringLiteral("a secret was written out, at byte %1 of %2 captured")
                                 .arg(output.indexOf(*leak))
                                 .arg(output.size())));

        // No file in the cache folder holds a secret, or the catalogue in clear.
        int files = 0;
        QDirIterator it(cache.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            ++files;
            QVERIFY2(!leakIn(bytes, secrets), qPrintable("secret in " + path));
            QVERIFY2(!bytes.contains(firstEntryName.toUtf8()), qPrintable("catalogue in clear in " + path));
            QVERIFY2(!bytes.contains(kUser.toUtf8()), qPrintable("account in clear in " + path));
        }
        QVERIFY(files >= 1); // the library file

        // The token travels only in the portal request's Authorization header; the password
        // only in the query items of Xtream requests.
        int xtreamRequests = 0;
        int portalRequests = 0;
        for (const auto &request : m_service.requests()) {
            const bool portal = request.path.find("media-accounts") != std::string::npos;
            const bool xtream = request.path.find("player_api.php") != std::string::npos;
            QVERIFY2(portal || xtream, request.path.c_str());
            for (const auto &[name, value] : request.headers) {
                QVERIFY2(!mentions(value, kPassword), ("password in header " + name).c_str());
                if (!(portal && name == "Authorization"))
                    QVERIFY2(!mentions(value, kToken), ("token in header " + name).c_str());
            }
            QVERIFY(!mentions(request.rawPath, kPassword) && !mentions(request.rawPath, kToken));
            QVERIFY(!mentions(request.body, kPassword) && !mentions(request.body, kToken));
            QVERIFY(!mentions(request.rawQuery, kToken));
            if (portal) {
                ++portalRequests;
                QCOMPARE(request.header("Authorization").value_or(""), "Bearer " + kToken.toStdString());
                QVERIFY(!mentions(request.rawQuery, kPassword));
            } else {
                ++xtreamRequests;
                QVERIFY(!request.header("Authorization"));
                QCOMPARE(request.queryValue("password").value_or(""), kPassword.toStdString());
                int carrying = 0;
                for (const auto &[name, value] : request.query)
                    carrying += mentions(value, kPassword);
                QCOMPARE(carrying, 1); // the password item, and no other
            }
        }
        QCOMPARE(xtreamRequests, 7);
        QCOMPARE(portalRequests, 1);

        // The keyring items: their labels and attributes name the item, never its content.
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"), {"search", "--all", "service", m_keyringService});
        QVERIFY(tool.waitForFinished(30'000));
        const QList<QByteArray> lines = (tool.readAllStandardOutput() + tool.readAllStandardError()).split('\n');
        int labels = 0;
        for (const QByteArray &line : lines) {
            if (!line.startsWith("label = ") && !line.startsWith("attribute."))
                continue; // the "secret = " lines are the items' content, which is meant to be there
            labels += line.startsWith("label = ");
            QVERIFY2(!leakIn(line, {kPassword.toUtf8(), kToken.toUtf8(), kPortalPassword.toUtf8(), *key}),
                     line.constData());
            QVERIFY2(!line.contains(kUser.toUtf8()), line.constData());
        }
        QCOMPARE(labels, 2); // the account item and the key item
        m_service.stop();
    }
};

QTEST_GUILESS_MAIN(SecretHygieneTest)
#include "test_secret_hygiene.moc"
