// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/reply_json.h"

#include "catalogue/memory.h"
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

namespace {

// Sizes the parser for a large reply itself, so that its buffers (structural indexes, tape,
// string buffer, each written from start to end) can ask for huge pages before first use.
// The parser keeps these buffers and reuses them for the next, smaller replies.
void prepareForLargeReply(simdjson::dom::parser &parser, size_t length)
{
    constexpr size_t kLarge = size_t(8) << 20;
    if (length < kLarge || parser.capacity() >= length || length > parser.max_capacity())
        return;
    if (parser.allocate(length) != simdjson::SUCCESS || parser.doc.allocate(length) != simdjson::SUCCESS)
        return; // the parse allocates again and reports what fails
    // Lower bounds of what simdjson allocated for `length` bytes of input.
    detail::preferHugePages(parser.doc.tape.get(), length * sizeof(uint64_t));
    detail::preferHugePages(parser.doc.string_buf.get(), 5 * length / 3);
    if (parser.implementation)
        detail::preferHugePages(parser.implementation->structural_indexes.get(), length * sizeof(uint32_t));
}

} // namespace

void requireBody(QByteArrayView body)
{
    if (body.isEmpty()) // an empty body is not JSON (and a parser must not see a null buffer)
        throw JsonError("The reply is empty.");
}

simdjson::dom::element parseReply(simdjson::dom::parser &parser, QByteArrayView body, bool padded)
{
    requireBody(body);
    prepareForLargeReply(parser, size_t(body.size()));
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
void appendDecimal(std::string &out, Integer value)
{
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

} // namespace

void appendInteger(std::string &out, std::int64_t value)
{
    appendDecimal(out, value);
}

void appendInteger(std::string &out, std::uint64_t value)
{
    appendDecimal(out, value);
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
