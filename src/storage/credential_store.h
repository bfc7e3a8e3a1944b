// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop keyring seen as small named items of binary data, all under one service name.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace talvo {

enum class StoreStatus { Success, NotFound, Failed };

class CredentialStore
{
public:
    virtual ~CredentialStore() = default;
    // The item's data, or nothing when it is missing or the store fails.
    virtual std::optional<QByteArray> find(const QString &account) = 0;
    // Replaces the data of an existing item; NotFound when there is none.
    virtual StoreStatus update(const QString &account, const QByteArray &data) = 0;
    // Adds a new item.
    virtual StoreStatus add(const QString &account, const QByteArray &data) = 0;
};

// Keeps items in memory. Tests tell it to refuse reads, updates or adds.
class MemoryCredentialStore final : public CredentialStore
{
public:
    std::optional<QByteArray> find(const QString &account) override;
    StoreStatus update(const QString &account, const QByteArray &data) override;
    StoreStatus add(const QString &account, const QByteArray &data) override;

    QHash<QString, QByteArray> items;
    bool refuseFind = false;
    bool refuseUpdate = false;
    bool refuseAdd = false;
    int updateCalls = 0;
    int addCalls = 0;
};

} // namespace talvo
