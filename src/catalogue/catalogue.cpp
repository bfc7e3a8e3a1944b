// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"

#include "model/errors.h"

// PLACEHOLDER until the catalogue lands: every operation fails.
namespace talvo {
QUrl Catalogue::endpoint(const std::optional<QString> &, const QueryItems &) const { throw PlayerIssue("not built"); }
QUrl Catalogue::stream(const Media &) const { throw PlayerIssue("not built"); }
QCoro::Task<MediaList> Catalogue::load() const { throw PlayerIssue("not built"); co_return {}; }
QCoro::Task<MediaList> Catalogue::episodes(Media) const { throw PlayerIssue("not built"); co_return {}; }
MediaList Catalogue::m3u(const QString &, const QUrl &) { throw PlayerIssue("not built"); }
QList<ManagedMediaAccount> parseManagedAccounts(QByteArrayView) { throw PlayerIssue("not built"); }
}
