// SPDX-License-Identifier: GPL-3.0-or-later
// The text forms the library browser compares and sorts in.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

namespace talvo {

// The form a name and a search text are matched in: lower case under the locale, case folded
// and composed (NFC), so that letter case is ignored while accents still count and "é" typed as
// one character or as e + accent is the same text.
QString searchKey(const QString &text, const QLocale &locale);

// Plain text order: Unicode code points (not UTF-16 units), case-sensitive, no numeric awareness.
bool codePointLess(QStringView a, QStringView b);

} // namespace talvo
