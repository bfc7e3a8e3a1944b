// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/player_state.h"

#include "catalogue/catalogue.h"
#include "catalogue/transport.h"
#include "model/errors.h"
#include "state/device_id.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace talvo {

namespace {

const QString kImporting = QStringLiteral("Importing Library…");
const QString kSynced = QStringLiteral("Library Synced.");
const QString kChecking = QStringLiteral("Checking your media account…");

// The pure, heavy part of saving a library: encode, seal, and replace the file atomically.
// Runs on a worker thread; it touches no shared state. A failure comes back as the result.
std::exception_ptr encodeSealAndWrite(const LibrarySnapshot &snapshot, const QByteArray &key,
                                      const QString &path)
{
    try {
        writeSealedLibrary(key, path, writeJson(snapshot));
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

QUrl mediaAccountsAddress(const QUrl &portalBase)
{
    QUrl address = portalBase;
    QString path = address.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    address.setPath(path + QStringLiteral("media-accounts"));
    return address;
}

} // namespace

PlayerState::PlayerState(Settings settings, CredentialStore &store, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_vault(store, m_settings.cacheDir),
      m_items(new MediaListModel(this))
{
    startUp();
}

void PlayerState::startUp()
{
    m_device = deviceIdentifier();

    if (auto bytes = m_vault.read(Vault::kSourceItem))
        m_source = m_reader.readSource(*bytes);

    // The file is opened even without an account: opening creates the key when none exists.
    auto json = m_vault.readLibrary();
    if (!json || !m_source)
        return;
    auto snapshot = m_reader.readSnapshot(*json);
    // Neither the text nor the parser's buffers (as large as the text) are needed any more.
    json.reset();
    m_reader.releaseBuffers();
    if (!snapshot || !snapshot->source.sameAccount(*m_source))
        return;
    // The saved account keeps its own name and type; only the entries come from the file.
    m_items->setItems(std::move(snapshot->items));
    m_needsInitialImport = false;
}

void PlayerState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void PlayerState::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit messageChanged();
}

void PlayerState::setManagedAccounts(QList<ManagedMediaAccount> accounts)
{
    if (accounts.isEmpty() && m_managedAccounts.isEmpty())
        return;
    m_managedAccounts = std::move(accounts);
    emit managedAccountsChanged();
}

QVariantList PlayerState::managedAccountsList() const
{
    QVariantList list;
    list.reserve(m_managedAccounts.size());
    for (const ManagedMediaAccount &account : m_managedAccounts)
        list.append(QVariant::fromValue(account));
    return list;
}

void PlayerState::setManagedAccountsList(const QVariantList &accounts)
{
    QList<ManagedMediaAccount> list;
    for (const QVariant &value : accounts)
        if (value.canConvert<ManagedMediaAccount>())
            list.append(value.value<ManagedMediaAccount>());
    setManagedAccounts(std::move(list));
}

void PlayerState::publishLibrary(Source source, MediaList items)
{
    m_source = std::move(source);
    emit sourceChanged();
    m_items->setItems(std::move(items));
    if (m_needsInitialImport) {
        m_needsInitialImport = false;
        emit needsInitialImportChanged();
    }
    setMessage(kSynced);
}

QCoro::Task<> PlayerState::importSource(Source source)
{
    if (m_busy)
        co_return;
    setBusy(true);
    setMessage(kImporting);
    QPointer<PlayerState> self(this);
    try {
        MediaList items = co_await Catalogue(source).load();
        if (!self)
            co_return;

        // The file first, then the account item, then what the screens show: the screens never
        // show a library that is not saved.
        const QByteArray key = m_vault.prepareLibraryWrite();
        const QString path = m_vault.libraryPath();
        // Encoding and sealing 250,000 entries takes long enough to stall the window, so it runs
        // on a worker while this task waits. (The future is a named local: g++ 12 destroys a
        // temporary inside a co_await expression twice.)
        QFuture<std::exception_ptr> writing = QtConcurrent::run(
            [snapshot = LibrarySnapshot{source, items}, key, path] {
                return encodeSealAndWrite(snapshot, key, path);
            });
        const std::exception_ptr writeFailure = co_await writing;
        if (!self)
            co_return;
        if (writeFailure)
            std::rethrow_exception(writeFailure);

        m_vault.save(Vault::kSourceItem, writeJson(source));
        publishLibrary(std::move(source), std::move(items));
    } catch (...) {
        if (!self)
            co_return;
        setMessage(messageForCurrentException());
    }
    setBusy(false);
}

QCoro::Task<> PlayerState::findMediaAccounts(QString mode, QString code)
{
    if (m_busy)
        co_return;
    setBusy(true);
    setManagedAccounts({});
    setMessage(kChecking);
    QPointer<PlayerState> self(this);
    try {
        if (mode != u"code" && mode != u"device")
            throw PlayerIssue(QStringLiteral("Choose Activation Code or Device."));
        const QJsonObject body{{QStringLiteral("mode"), mode},
                               {QStringLiteral("code"), code.trimmed()},
                               {QStringLiteral("device_id"), m_device}};
        const QByteArray reply = co_await Transport::data(mediaAccountsAddress(m_settings.portalBase), body,
                                                          m_settings.portalToken, true);
        if (!self)
            co_return;
        QList<ManagedMediaAccount> accounts = parseManagedAccounts(reply);
        if (accounts.isEmpty())
            throw PlayerIssue(QStringLiteral("No active account is assigned. Ask your administrator to add one "
                                             "under Activation Codes or Device ID To Login."));
        const bool single = accounts.size() == 1;
        setManagedAccounts(std::move(accounts));
        setMessage(single ? QStringLiteral("Account found. Connecting your library…")
                          : QStringLiteral("Choose the account you want to connect."));
    } catch (...) {
        if (!self)
            co_return;
        setMessage(messageForCurrentException());
    }
    setBusy(false);
}

QCoro::QmlTask PlayerState::startImport(const Source &source)
{
    return importSource(source);
}

QCoro::QmlTask PlayerState::startLookup(const QString &mode, const QString &code)
{
    return findMediaAccounts(mode, code);
}

Source PlayerState::makeSource(const QString &name, const QString &type, const QString &address,
                               const QString &username, const QString &password) const
{
    return Source{name, type, address, username, password};
}

} // namespace talvo
