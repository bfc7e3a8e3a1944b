// SPDX-License-Identifier: GPL-3.0-or-later
// A Catalogue is made for one account: it builds the service's addresses, loads the whole
// catalogue and lists a series' episodes.
#pragma once

#include "model/records.h"

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QUrl>
#include <qcorotask.h>

#include <optional>

namespace talvo {

using QueryItems = QList<QPair<QString, QString>>;

class Catalogue
{
public:
    explicit Catalogue(Source source) : m_source(std::move(source)) {}
    const Source &source() const { return m_source; }

    // The player_api.php address for one action (throws PlayerIssue).
    QUrl endpoint(const std::optional<QString> &action, const QueryItems &extra = {}) const;
    // The address one entry plays from (throws PlayerIssue).
    QUrl stream(const Media &media) const;

    // The whole catalogue of the account: M3U when type is exactly "m3u", Xtream otherwise.
    // The coroutine holds its own copy of the account, so the Catalogue may go away meanwhile.
    QCoro::Task<MediaList> load() const;
    // The episodes of one series, season by season.
    QCoro::Task<MediaList> episodes(Media series) const;

    // The M3U reader: a pure function of the playlist text and the playlist address.
    static MediaList m3u(const QString &text, const QUrl &base);

private:
    Source m_source;
};

// The portal's account reply (throws PlayerIssue or JsonError).
QList<ManagedMediaAccount> parseManagedAccounts(QByteArrayView body);

} // namespace talvo
