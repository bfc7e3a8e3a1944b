// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a library file of arbitrary bytes, and sealing arbitrary bytes and opening them again,
// with a fixed library key in an in-memory keyring.
#include "fuzz_input.h"
#include "storage/credential_store.h"
#include "storage/vault.h"

#include <QDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace talvo;
    static MemoryCredentialStore store = [] {
        MemoryCredentialStore s;
        s.items.insert(Vault::kKeyItem, QByteArray(Vault::kKeyBytes, '\x5a'));
        return s;
    }();
    static Vault vault(store, QDir::tempPath() + QStringLiteral("/talvo-fuzz-vault"));
    const QByteArrayView input = fuzz::bytes(data, size);

    (void)vault.decryptCache(input);

    const QByteArray sealed = vault.encryptCache(input);
    if (sealed.size() != qsizetype(size) + Vault::kNonceBytes + Vault::kTagBytes)
        std::abort();
    const auto opened = vault.decryptCache(sealed);
    if (!opened || *opened != input)
        std::abort();
    if (size > 0) {
        QByteArray altered = sealed;
        altered[qsizetype(data[0]) % altered.size()] ^= 0x01;
        if (vault.decryptCache(altered))
            std::abort(); // any changed byte fails the tag
    }
    if (store.items.value(Vault::kKeyItem) != QByteArray(Vault::kKeyBytes, '\x5a'))
        std::abort(); // the key is never replaced while it is well-formed
    return 0;
}
