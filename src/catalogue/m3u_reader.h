// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of the M3U reader (Catalogue::m3u), exposed so that the fast paths can be checked
// against the general ones they stand in for.
#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace talvo::m3u {

// The three attributes of an "#EXTINF:" line the reader uses, as views into the line.
struct Attributes
{
    std::optional<QStringView> tvgName;
    std::optional<QStringView> groupTitle;
    std::optional<QStringView> tvgLogo;

    friend bool operator==(const Attributes &, const Attributes &) = default;
};

// Every match of the attribute pattern over `part`, through the regular expression.
Attributes attributesByPattern(QStringView part);
// The same without the regular expression, for text whose matches depend only on ASCII
// characters (values may hold anything). Returns nothing when a character outside ASCII had to
// be classified as word or space; attributesByPattern() then decides.
std::optional<Attributes> attributesByScan(QStringView part);
// attributesByScan(), or attributesByPattern() where the scan cannot decide.
Attributes attributes(QStringView part);

// A stream line made absolute.
struct StreamAddress
{
    QString text;      // the full address, percent-encoded
    QString lowerPath; // its path, percent-decoded and lower-cased
};

// The general way: parse `line` as a reference relative to `base`, make it absolute, keep it
// when its scheme is written exactly "http" or "https".
std::optional<StreamAddress> resolveByUrl(QStringView line, const QUrl &base);
// For a line that already is an absolute http(s) address written exactly as QUrl would write
// it back (lower-case host, no user, no escapes, no dot segments): true, with the range of its
// path. Such a line is its own address text, and that range its path; the reader then skips
// resolveByUrl().
bool isPlainAddress(QStringView line, qsizetype &pathBegin, qsizetype &pathEnd);

// The line breaks the reader splits at: LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
constexpr bool isLineBreak(char16_t c)
{
    return c <= 0x0D ? c >= 0x0A : (c == 0x85 || (c | 1) == 0x2029);
}

// The first line break at or after `from`, or `end`.
const char16_t *nextLineBreak(const char16_t *from, const char16_t *end);

} // namespace talvo::m3u
