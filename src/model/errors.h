// SPDX-License-Identifier: GPL-3.0-or-later
// The error values failures travel as. PlayerState catches them at its boundary.
#pragma once

#include <QString>

#include <exception>
#include <string>

namespace talvo {

// Carries exactly one sentence for the user.
class PlayerIssue : public std::exception
{
public:
    explicit PlayerIssue(QString text) : m_text(std::move(text)), m_utf8(m_text.toStdString()) {}
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_text;
    std::string m_utf8;
};

// A service answered 401 or 403. It has no sentence of its own.
class AccessDenied : public std::exception
{
public:
    const char *what() const noexcept override { return "access denied"; }
};

// A body that was expected to be JSON is not (the "platform JSON error").
class JsonError : public std::exception
{
public:
    explicit JsonError(std::string detail) : m_detail(std::move(detail)) {}
    const char *what() const noexcept override { return m_detail.c_str(); }

private:
    std::string m_detail;
};

// The sentence shown for every failure that is not a PlayerIssue.
inline const QString kGenericFailure =
    QStringLiteral("Operation Could Not Be Completed. Check Your Connection And Retry.");

// The text shown for the error currently being handled: a PlayerIssue's sentence, or the
// generic sentence for anything else. Call only inside a catch block.
QString messageForCurrentException();

} // namespace talvo
