// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a catalogue task to its end on the test's event loop and tells how it ended.
#pragma once

#include "model/errors.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace talvo::testing {

template <typename T>
struct Outcome
{
    std::optional<T> value;
    QString failure; // "! " and a PlayerIssue's sentence, "access denied", "json error" or "other error"

    // The failure, or "ok" when the task returned.
    QString text() const { return value ? QStringLiteral("ok") : failure; }
};

// Awaits the task and catches what it throws (QCoro::waitFor never returns from a task that
// throws, so the wrapper turns the exception into a value first).
template <typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        T value = co_await std::move(task);
        outcome.value = std::move(value);
    } catch (const PlayerIssue &issue) {
        outcome.failure = QStringLiteral("! ") + issue.text();
    } catch (const AccessDenied &) {
        outcome.failure = QStringLiteral("access denied");
    } catch (const JsonError &) {
        outcome.failure = QStringLiteral("json error");
    } catch (...) {
        outcome.failure = QStringLiteral("other error");
    }
    co_return outcome;
}

template <typename T>
Outcome<T> run(QCoro::Task<T> task)
{
    return QCoro::waitFor(capture(std::move(task)));
}

} // namespace talvo::testing
