// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ui_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

namespace talvo {

UiSupport::UiSupport(QObject *parent) : QObject(parent) {}

bool UiSupport::isBlank(const QString &text)
{
    return trimmed(text).isEmpty();
}

QString UiSupport::trimmed(const QString &text)
{
    return text.trimmed();
}

QString UiSupport::leadingCharacters(const QString &text, int count)
{
    if (count <= 0)
        return {};
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int seen = 0; seen < count; ++seen) {
        if (finder.toNextBoundary() < 0)
            return text;
    }
    return text.left(finder.position());
}

QUrl UiSupport::artworkUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.isRelative())
        return {};
    return url;
}

void UiSupport::copyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace talvo
