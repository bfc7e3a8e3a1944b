// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/search_keys.h"

#include <algorithm>

namespace talvo {

namespace {

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The languages whose lower case differs from Unicode's default mapping (dotted and dotless i,
// and Lithuanian's i that keeps its dot under accents).
bool hasOwnLowerCase(const QLocale &locale)
{
    const QLocale::Language language = locale.language();
    return language == QLocale::Turkish || language == QLocale::Azerbaijani ||
           language == QLocale::Lithuanian;
}

// UTF-16 order puts U+E000..U+FFFF after the surrogates (U+10000 and above); code point order
// puts them before. Shifting the two ranges past each other gives code point order.
char16_t codePointRank(char16_t unit)
{
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    if (unit >= 0xD800)
        return char16_t(unit + 0x2000);
    return unit;
}

} // namespace

QString searchKey(const QString &text, const QLocale &locale)
{
    if (hasOwnLowerCase(locale))
        return locale.toLower(text).toCaseFolded().normalized(QString::NormalizationForm_C);
    // Every other locale lowers by Unicode's default mapping, which QString does itself without a
    // round trip through the locale library per name.
    if (isAscii(text))
        return text.toLower();
    return text.toLower().toCaseFolded().normalized(QString::NormalizationForm_C);
}

bool codePointLess(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return codePointRank(x) < codePointRank(y);
    }
    return a.size() < b.size();
}

} // namespace talvo
