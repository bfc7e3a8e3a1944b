// SPDX-License-Identifier: GPL-3.0-or-later
// Items in the desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC) through libsecret.
#pragma once

#include "storage/credential_store.h"

namespace talvo {

class SecretServiceStore final : public CredentialStore
{
public:
    explicit SecretServiceStore(QString serviceName);
    ~SecretServiceStore() override;

    std::optional<QByteArray> find(const QString &account) override;
    StoreStatus update(const QString &account, const QByteArray &data) override;
    StoreStatus add(const QString &account, const QByteArray &data) override;

private:
    StoreStatus store(const QString &account, const QByteArray &data);

    QByteArray m_service;
    void *m_schema; // SecretSchema; libsecret's headers stay out of ours
};

} // namespace talvo
