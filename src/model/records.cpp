// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/records.h"

#include <QHashFunctions>

namespace talvo {

// Exact equality is checked first, so the two NFC normalizations run only when the texts differ.
// For example, precomposed "é" (U+00E9) and "e" followed by U+0301 fail the first test, but both
// normalize to U+00E9.
bool canonicallyEqual(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

namespace {
// Two absent values are equal. An absent value never equals a present one, even when the present
// text is empty.
bool canonicallyEqualOptional(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || canonicallyEqual(*a, *b);
}

// The text is normalized to NFC before it is combined. Canonically equal texts therefore hash the
// same, which keeps qHash consistent with operator==.
size_t hashText(size_t seed, const QString &text) noexcept
{
    return QtPrivate::QHashCombine()(seed, text.normalized(QString::NormalizationForm_C));
}

// An optional field feeds a presence marker, then its text when present, so that an absent
// value and a present empty text hash apart.
size_t hashOptional(const std::optional<QString> &value, size_t seed) noexcept
{
    seed = QtPrivate::QHashCombine()(seed, value.has_value() ? 1 : 0);
    if (value)
        seed = hashText(seed, *value);
    return seed;
}
} // namespace

bool operator==(const Media &a, const Media &b)
{
    return canonicallyEqual(a.id, b.id) && canonicallyEqual(a.name, b.name) &&
           canonicallyEqual(a.kind, b.kind) && canonicallyEqual(a.group, b.group) &&
           canonicallyEqual(a.image, b.image) && canonicallyEqualOptional(a.url, b.url) &&
           canonicallyEqual(a.ext, b.ext) && canonicallyEqualOptional(a.season, b.season);
}

// Fields are mixed in declaration order, one at a time, so reordering these lines changes every
// hash value.
size_t qHash(const Media &media, size_t seed) noexcept
{
    seed = hashText(seed, media.id);
    seed = hashText(seed, media.name);
    seed = hashText(seed, media.kind);
    seed = hashText(seed, media.group);
    seed = hashText(seed, media.image);
    seed = hashOptional(media.url, seed);
    seed = hashText(seed, media.ext);
    seed = hashOptional(media.season, seed);
    return seed;
}

} // namespace talvo

#include "moc_records.cpp"
