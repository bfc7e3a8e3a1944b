// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/vault.h"

#include "model/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace talvo {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Wraps a fresh cipher context so it is freed on every return and throw. A failed allocation gives
// a null pointer, which both callers check.
CipherContext newContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

const QString kCannotProtect = QStringLiteral("Cannot Protect The Local Catalogue.");

} // namespace

// Output is nonce, ciphertext, tag: a 100-byte plaintext gives 12 + 100 + 16 = 128 bytes, with the
// ciphertext at offset 12 and the tag at 112. The random nonce is written straight into the first
// 12 bytes and then used as the IV. A key that is not 32 bytes long, or any failed step, throws
// PlayerIssue.
QByteArray sealWithKey(QByteArrayView key, QByteArrayView plaintext)
{
    const qsizetype length = plaintext.size();
    QByteArray sealed(Vault::kNonceBytes + length + Vault::kTagBytes, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    auto context = newContext();
    int written = 0;
    int finalWritten = 0;
    if (key.size() != Vault::kKeyBytes || !context || RAND_bytes(out, int(Vault::kNonceBytes)) != 1 ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(Vault::kNonceBytes), nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.data()),
                           out) != 1 ||
        EVP_EncryptUpdate(context.get(), out + Vault::kNonceBytes, &written,
                          reinterpret_cast<const unsigned char *>(plaintext.data()), int(length)) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out + Vault::kNonceBytes + written, &finalWritten) != 1 ||
        written + finalWritten != length ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(Vault::kTagBytes),
                            out + Vault::kNonceBytes + length) != 1)
        throw PlayerIssue(kCannotProtect);
    return sealed;
}

namespace {

// Opens nonce ‖ ciphertext ‖ tag in place: the plaintext overwrites the ciphertext, so opening a
// large library touches no fresh memory besides the file buffer itself.
bool openInPlace(QByteArrayView key, unsigned char *sealed, qsizetype sealedLength)
{
    // Anything shorter than 28 bytes (nonce plus tag), an empty buffer included, cannot be a box
    // and is refused before any cipher work.
    if (key.size() != Vault::kKeyBytes || sealedLength < Vault::kNonceBytes + Vault::kTagBytes)
        return false;
    const qsizetype length = sealedLength - Vault::kNonceBytes - Vault::kTagBytes;
    unsigned char *text = sealed + Vault::kNonceBytes;
    unsigned char *tag = text + length;
    auto context = newContext();
    int written = 0;
    int finalWritten = 0;
    // Decryption reads and writes the same bytes after the nonce. The tag is set only after the
    // update and is checked by the final call; when that check fails, the region still holds
    // unchecked output, which the caller drops.
    return context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(Vault::kNonceBytes), nullptr) == 1 &&
           EVP_DecryptInit_ex(context.get(), nullptr, nullptr,
                              reinterpret_cast<const unsigned char *>(key.data()), sealed) == 1 &&
           EVP_DecryptUpdate(context.get(), text, &written, text, int(length)) == 1 &&
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(Vault::kTagBytes), tag) == 1 &&
           EVP_DecryptFinal_ex(context.get(), text + written, &finalWritten) == 1; // tag check
}

// Turns a buffer holding a sealed box into the plaintext, keeping spare capacity behind it.
std::optional<QByteArray> openBuffer(QByteArrayView key, QByteArray buffer)
{
    // The buffer is taken by value and reserved with room for the padding. When readLibrary has
    // already reserved that much, no reallocation happens here.
    buffer.reserve(buffer.size() + Vault::kReadPadding);
    if (!openInPlace(key, reinterpret_cast<unsigned char *>(buffer.data()), buffer.size()))
        return std::nullopt;
    const qsizetype length = buffer.size() - Vault::kNonceBytes - Vault::kTagBytes;
    // The regions overlap, so memmove shifts the plaintext 12 bytes down to the start: a 128-byte
    // box leaves 100 bytes of JSON at offset 0.
    std::memmove(buffer.data(), buffer.constData() + Vault::kNonceBytes, size_t(length));
    buffer.resize(length); // the capacity, and so the padding, stays
    return buffer;
}

} // namespace

// Copies the view into a buffer of its own, so the caller's bytes stay sealed.
std::optional<QByteArray> openWithKey(QByteArrayView key, QByteArrayView sealed)
{
    return openBuffer(key, sealed.toByteArray());
}

bool replaceFileAtomically(const QString &path, QByteArrayView bytes)
{
    const QFileInfo target(path);
    QDir folder = target.absoluteDir();
    // QSaveFile names its temporary after the file plus six characters.
    const QStringList stale = folder.entryList({target.fileName() + QStringLiteral(".??????")}, QDir::Files);
    // Any file in the folder named as the target plus a dot and six characters is deleted, whoever
    // left it.
    for (const QString &name : stale)
        folder.remove(name);
    // QSaveFile writes to a temporary and renames it over the target only on commit, so a failed
    // open or a short write leaves the old file as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes.data(), bytes.size()) == bytes.size() &&
           file.commit();
}

// Only a reference to the store is kept, so the store must outlive the Vault.
Vault::Vault(CredentialStore &store, QString cacheDir) : m_store(store), m_cacheDir(std::move(cacheDir)) {}

std::optional<QByteArray> Vault::read(const QString &account) const
{
    return m_store.find(account);
}

void Vault::save(const QString &account, const QByteArray &bytes)
{
    // Update is tried first, and only NotFound leads to add. A Failed update throws at once
    // without trying add.
    switch (m_store.update(account, bytes)) {
    case StoreStatus::Success:
        return;
    case StoreStatus::NotFound:
        if (m_store.add(account, bytes) != StoreStatus::Success)
            throw PlayerIssue(QStringLiteral("Cannot Save Player Credentials In Keychain."));
        return;
    case StoreStatus::Failed:
        break;
    }
    throw PlayerIssue(QStringLiteral("Cannot Update Player Keychain."));
}

QByteArray Vault::cacheKey()
{
    // A stored item of any length other than 32, say 16 bytes, counts as malformed and is replaced
    // by a new key. A new key cannot open a library sealed under the old one, so readLibrary then
    // gives nothing.
    if (auto key = read(kKeyItem); key && key->size() == kKeyBytes)
        return *key;
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), int(kKeyBytes)) != 1)
        throw PlayerIssue(kCannotProtect);
    save(kKeyItem, key); // replaces a malformed item; on failure the new key is dropped
    return key;
}

QByteArray Vault::encryptCache(QByteArrayView plaintext)
{
    return sealWithKey(cacheKey(), plaintext);
}

std::optional<QByteArray> Vault::decryptCache(QByteArrayView sealed)
{
    return decryptBuffer(sealed.toByteArray());
}

std::optional<QByteArray> Vault::decryptBuffer(QByteArray sealed)
{
    // This check comes before cacheKey, so input too short to open never causes a key to be
    // created in the keyring.
    if (sealed.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    QByteArray key;
    try {
        key = cacheKey(); // creates the key when none exists yet
    } catch (const PlayerIssue &) {
        // A keyring that refuses becomes the same silent failure as a box that does not open.
        return std::nullopt;
    }
    return openBuffer(key, std::move(sealed));
}

QString Vault::libraryPath() const
{
    return QDir(m_cacheDir).filePath(kLibraryFileName);
}

QByteArray Vault::prepareLibraryWrite()
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_cacheDir))
        throw std::runtime_error("cannot create the cache folder");
    return cacheKey();
}

void writeSealedLibrary(QByteArrayView key, const QString &path, QByteArrayView json)
{
    if (!replaceFileAtomically(path, sealWithKey(key, json)))
        throw std::runtime_error("cannot write the library file");
}

void Vault::writeLibrary(QByteArrayView json)
{
    writeSealedLibrary(prepareLibraryWrite(), libraryPath(), json);
}

std::optional<QByteArray> Vault::readLibrary()
{
    QFile file(libraryPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    QByteArray sealed;
    // Reserving the size plus the padding here means openBuffer's own reserve finds the capacity
    // already present.
    sealed.reserve(size + kReadPadding); // opened in place, with room for a reader's padding
    sealed.resize(size);
    // A short read gives nothing rather than a truncated box.
    if (file.read(sealed.data(), size) != size)
        return std::nullopt;
    return decryptBuffer(std::move(sealed));
}

} // namespace talvo
