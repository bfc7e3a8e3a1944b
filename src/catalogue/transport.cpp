// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/transport.h"

#include "model/errors.h"

#include <QNetworkAccessManager>

// PLACEHOLDER until the transport lands.
namespace talvo::Transport {
QUrl url(const QString &) { throw PlayerIssue("not built"); }
QCoro::Task<QByteArray> data(QUrl, std::optional<QJsonObject>, std::optional<QString>, bool) { throw PlayerIssue("not built"); co_return {}; }
QNetworkAccessManager &network() { static QNetworkAccessManager n; return n; }
void setTransferTimeout(std::chrono::milliseconds) {}
std::chrono::milliseconds transferTimeout() { return std::chrono::milliseconds(35000); }
}
