// SPDX-License-Identifier: GPL-3.0-or-later
// Local storage: keyring items, the key that seals the library, and the sealed library file.
#pragma once

#include "storage/credential_store.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace talvo {

class Vault
{
public:
    static inline const QString kSourceItem = QStringLiteral("source");
    static inline const QString kKeyItem = QStringLiteral("catalogue-cache-key");
    static inline const QString kLibraryFileName = QStringLiteral("talvo-library-v1.json");
    static constexpr qsizetype kNonceBytes = 12;
    static constexpr qsizetype kTagBytes = 16;
    static constexpr qsizetype kKeyBytes = 32;
    // Spare bytes kept after an opened library, so that a JSON reader needing padding can read
    // it in place.
    static constexpr qsizetype kReadPadding = 64;

    Vault(CredentialStore &store, QString cacheDir);

    std::optional<QByteArray> read(const QString &account) const;
    // Throws PlayerIssue when the keyring refuses.
    void save(const QString &account, const QByteArray &bytes);

    // The library key, created and saved when missing or malformed.
    QByteArray cacheKey();
    // nonce ‖ ciphertext ‖ tag under the library key.
    QByteArray encryptCache(QByteArrayView plaintext);
    std::optional<QByteArray> decryptCache(QByteArrayView sealed);

    QString libraryPath() const;
    // The keyring and folder part of writing the library: makes sure the cache folder exists and
    // returns the key (created when missing). Runs on the caller's thread; the rest of the write,
    // writeSealedLibrary, may then run on any thread.
    QByteArray prepareLibraryWrite();
    // Seals the JSON and replaces the library file atomically. Throws PlayerIssue, or
    // std::runtime_error when the folder or the file cannot be written.
    void writeLibrary(QByteArrayView json);
    // The opened JSON of the library file; nothing on any failure, silently.
    std::optional<QByteArray> readLibrary();

private:
    std::optional<QByteArray> decryptBuffer(QByteArray sealed);

    CredentialStore &m_store;
    QString m_cacheDir;
};

// Replaces the file with `bytes` whole or not at all. A write cut short by a crash leaves its
// temporary ("<name>.XXXXXX") beside the file; those of earlier writes are removed first.
bool replaceFileAtomically(const QString &path, QByteArrayView bytes);

// Seals the JSON under the key and replaces the file atomically. Touches neither the keyring nor
// a Vault, so it may run on a worker. Throws PlayerIssue, or std::runtime_error when the file
// cannot be written.
void writeSealedLibrary(QByteArrayView key, const QString &path, QByteArrayView json);

// Pure AES-256-GCM in the combined form, for callers that hold the key (benchmarks, tools).
QByteArray sealWithKey(QByteArrayView key, QByteArrayView plaintext);
std::optional<QByteArray> openWithKey(QByteArrayView key, QByteArrayView sealed);

} // namespace talvo
