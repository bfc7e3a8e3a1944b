// SPDX-License-Identifier: GPL-3.0-or-later
// Reading service replies as JSON, and the value text of a JSON identifier or label. Internal to
// the catalogue library (it exposes simdjson types).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace talvo::detail {

// True when the bytes after the body's end are allocated and may be read by the parser, so the
// body can be parsed where it lies (Transport::data returns such bodies).
bool hasParsePadding(const QByteArray &body);

// Throws JsonError for an empty body, which no JSON reader may be handed.
void requireBody(QByteArrayView body);

// Parses a reply body. Throws JsonError when it is not JSON. With `padded` the parser reads the
// body in place (SIMDJSON_PADDING readable bytes must follow it); otherwise it works on a copy.
// The element stays valid until the parser parses again; it does not refer to the body.
simdjson::dom::element parseReply(simdjson::dom::parser &parser, QByteArrayView body, bool padded);
simdjson::dom::element parseReply(simdjson::dom::parser &parser, const QByteArray &body);

inline QString toQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// The value text of a JSON value: a string unchanged, an integer in plain decimal, any other
// number in plain decimal notation (an integral one without fraction: 5.0 gives "5"), true "1",
// false "0"; null, arrays and objects give their compact JSON text.
QString valueText(simdjson::dom::element value);
// The same text as UTF-8, appended to `out`.
void appendValueText(std::string &out, simdjson::dom::element value);
// The plain decimal forms of numbers used by the value text.
void appendInteger(std::string &out, std::int64_t value);
void appendInteger(std::string &out, std::uint64_t value);
void appendDouble(std::string &out, double value);

} // namespace talvo::detail
