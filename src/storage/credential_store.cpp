// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/credential_store.h"

namespace talvo {

std::optional<QByteArray> MemoryCredentialStore::find(const QString &account)
{
    // With refuseFind set, a stored account is reported as absent, the same as an unknown one.
    if (refuseFind || !items.contains(account))
        return std::nullopt;
    return items.value(account);
}

StoreStatus MemoryCredentialStore::update(const QString &account, const QByteArray &data)
{
    // Counted before the refusal check, so refused calls are counted too.
    ++updateCalls;
    if (refuseUpdate)
        return StoreStatus::Failed;
    auto it = items.find(account);
    // Update never creates an entry: an unknown account gives NotFound.
    if (it == items.end())
        return StoreStatus::NotFound;
    *it = data;
    return StoreStatus::Success;
}

StoreStatus MemoryCredentialStore::add(const QString &account, const QByteArray &data)
{
    ++addCalls;
    // Add never overwrites: an existing account fails the same way a refusal does.
    if (refuseAdd || items.contains(account))
        return StoreStatus::Failed;
    items.insert(account, data);
    return StoreStatus::Success;
}

} // namespace talvo
