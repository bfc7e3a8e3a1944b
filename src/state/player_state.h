// SPDX-License-Identifier: GPL-3.0-or-later
// The one observable application state: the connected account, its library, the accounts the
// portal offered, the busy flag and the status line. Lives on the GUI thread.
#pragma once

#include "model/json.h"
#include "model/records.h"
#include "state/media_list_model.h"
#include "state/settings.h"
#include "storage/vault.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>
#include <qcoroqmltask.h>

#include <optional>

namespace talvo {

class PlayerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app creates the one player state")
    Q_PROPERTY(bool hasSource READ hasSource NOTIFY sourceChanged)
    Q_PROPERTY(talvo::Source source READ sourceOrEmpty NOTIFY sourceChanged)
    Q_PROPERTY(QVariantList managedAccounts READ managedAccountsList WRITE setManagedAccountsList NOTIFY
                   managedAccountsChanged)
    Q_PROPERTY(talvo::MediaListModel *items READ itemsModel CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(bool needsInitialImport READ needsInitialImport NOTIFY needsInitialImportChanged)
    Q_PROPERTY(QString device READ device CONSTANT)

public:
    // Reads the saved account and library at once (silently: a failure leaves the defaults).
    PlayerState(Settings settings, CredentialStore &store, QObject *parent = nullptr);

    const std::optional<Source> &source() const { return m_source; }
    bool hasSource() const { return m_source.has_value(); }
    Source sourceOrEmpty() const { return m_source.value_or(Source{}); }
    const MediaList &items() const { return m_items->items(); }
    MediaListModel *itemsModel() const { return m_items; }
    const QList<ManagedMediaAccount> &managedAccounts() const { return m_managedAccounts; }
    void setManagedAccounts(QList<ManagedMediaAccount> accounts);
    bool busy() const { return m_busy; }
    QString message() const { return m_message; }
    void setMessage(const QString &message);
    bool needsInitialImport() const { return m_needsInitialImport; }
    QString device() const { return m_device; }
    QString token() const { return m_settings.portalToken; }
    const Settings &settings() const { return m_settings; }

    // Imports the account's whole catalogue and makes it the library. Never throws.
    QCoro::Task<> importSource(Source source);
    // Asks the portal which accounts are assigned to the code or to this machine. Never throws.
    QCoro::Task<> findMediaAccounts(QString mode, QString code);

    // The same for QML, which can chain `.then()` on the result.
    Q_INVOKABLE QCoro::QmlTask startImport(const talvo::Source &source);
    Q_INVOKABLE QCoro::QmlTask startLookup(const QString &mode, const QString &code);
    Q_INVOKABLE talvo::Source makeSource(const QString &name, const QString &type, const QString &address,
                                         const QString &username, const QString &password) const;

signals:
    void sourceChanged();
    void managedAccountsChanged();
    void busyChanged();
    void messageChanged();
    void needsInitialImportChanged();

private:
    void startUp();
    void setBusy(bool busy);
    void publishLibrary(Source source, MediaList items);
    QVariantList managedAccountsList() const;
    void setManagedAccountsList(const QVariantList &accounts);

    Settings m_settings;
    Vault m_vault;
    RecordReader m_reader;
    std::optional<Source> m_source;
    MediaListModel *m_items;
    QList<ManagedMediaAccount> m_managedAccounts;
    bool m_busy = false;
    QString m_message;
    bool m_needsInitialImport = true;
    QString m_device;
};

} // namespace talvo
