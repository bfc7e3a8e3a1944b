// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/reply_json.h"

#include "model/errors.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace talvo::detail {

static_assert(simdjson::SIMDJSON_PADDING <= 64, "Transport::kBodyPadding must cover the parser's read-ahead");

bool hasParsePadding(const QByteArray &body)
{
    return !body.isEmpty() && body.capacity() - body.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
}

simdjson::dom::element parseReply(simdjson::dom::parser &parser, QByteArrayView body, bool padded)
{
    if (body.isEmpty()) // an empty body is not JSON (and the parser must not see a null buffer)
        throw JsonError("The reply is empty.");
    simdjson::dom::element root;
    const auto error = parser.parse(body.data(), size_t(body.size()), !padded).get(root);
    if (error != simdjson::SUCCESS)
        throw JsonError(std::string("The reply is not JSON: ") + simdjson::error_message(error));
    return root;
}

simdjson::dom::element parseReply(simdjson::dom::parser &parser, const QByteArray &body)
{
    return parseReply(parser, QByteArrayView(body), hasParsePadding(body));
}

namespace {

template <typename Integer>
void appendInteger(std::string &out, Integer value)
{
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

void appendDouble(std::string &out, double value)
{
    // Integral values (5.0, 1e3) read as the integer they are.
    if (value == std::trunc(value) && std::fabs(value) < 9.0e18) {
        appendInteger(out, std::int64_t(value));
        return;
    }
    // Shortest text that reads back as the same double, in plain (not scientific) notation.
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    out.append(text, end);
}

} // namespace

void appendValueText(std::string &out, simdjson::dom::element value)
{
    using Type = simdjson::dom::element_type;
    switch (value.type()) {
    case Type::STRING:
        out.append(std::string_view(value));
        return;
    case Type::INT64:
        appendInteger(out, std::int64_t(value));
        return;
    case Type::UINT64:
        appendInteger(out, std::uint64_t(value));
        return;
    case Type::DOUBLE:
        appendDouble(out, double(value));
        return;
    case Type::BOOL:
        out.push_back(bool(value) ? '1' : '0');
        return;
    case Type::NULL_VALUE:
    case Type::ARRAY:
    case Type::OBJECT:
        out.append(simdjson::minify(value));
        return;
    }
}

QString valueText(simdjson::dom::element value)
{
    if (value.type() == simdjson::dom::element_type::STRING)
        return toQString(std::string_view(value));
    std::string text;
    appendValueText(text, value);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace talvo::detail
