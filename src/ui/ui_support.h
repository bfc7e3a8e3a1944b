// SPDX-License-Identifier: GPL-3.0-or-later
// Small text and platform helpers the screens share.
#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class UiSupport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit UiSupport(QObject *parent = nullptr);

    // True when the text holds nothing but white space and line breaks.
    Q_INVOKABLE static bool isBlank(const QString &text);
    // The text without white space and line breaks at either end.
    Q_INVOKABLE static QString trimmed(const QString &text);
    // The first `count` characters as the user sees them (a letter with its accents is one).
    Q_INVOKABLE static QString leadingCharacters(const QString &text, int count);
    // An artwork address, or an empty address when the text is not an absolute address.
    Q_INVOKABLE static QUrl artworkUrl(const QString &text);
    // Replaces the clipboard's content with the text.
    Q_INVOKABLE static void copyText(const QString &text);
};

} // namespace talvo
