// SPDX-License-Identifier: GPL-3.0-or-later
// Every remote exchange goes through these two operations.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <qcorotask.h>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace talvo::Transport {

// Largest reply body accepted (128 MiB).
inline constexpr qint64 kMaxBodyBytes = 134'217'728;

// A body returned by data() always has at least this many allocated bytes after its end
// (capacity() - size() >= kBodyPadding), so a JSON reader that reads ahead in blocks can parse
// it where it lies instead of copying it.
inline constexpr qsizetype kBodyPadding = 64;

// Turns a typed address into an absolute http(s) address; throws PlayerIssue otherwise.
QUrl url(const QString &typed);

// One HTTP exchange. GET, or POST with `body` as compact JSON. Returns the body of a 200 reply;
// throws PlayerIssue or AccessDenied.
QCoro::Task<QByteArray> data(QUrl address, std::optional<QJsonObject> body = std::nullopt,
                             std::optional<QString> token = std::nullopt, bool displayServiceError = false);

// The one process-wide client (created on first use, on the GUI thread).
QNetworkAccessManager &network();

// The transfer time-out (35 s). Tests shorten it.
void setTransferTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds transferTimeout();

} // namespace talvo::Transport
