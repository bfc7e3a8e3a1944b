// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/json.h"

#include <rapidjson/writer.h>
#include <simdjson.h>

#include <algorithm>
#include <exception>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace talvo {

namespace {

// RapidJSON output stream over a QByteArray. Encoding a library puts one character at a time,
// tens of millions of them, so putting is a store behind a bounds check: the array is grown in
// large steps and cut to the written length by finish().
class ByteArrayStream
{
public:
    using Ch = char;

    explicit ByteArrayStream(QByteArray &out) : m_out(out) { grow(0); }

    void Put(char c)
    {
        if (m_cursor == m_end)
            grow(1);
        *m_cursor++ = c;
    }
    // Room for `count` more characters, then PutUnsafe without checks (RapidJSON reserves
    // before each string it writes).
    void reserve(size_t count)
    {
        if (size_t(m_end - m_cursor) < count)
            grow(count);
    }
    void putUnsafe(char c) { *m_cursor++ = c; }
    void Flush() {}
    void finish() { m_out.resize(m_cursor - m_out.constData()); }

private:
    void grow(size_t more)
    {
        const qsizetype used = m_cursor ? m_cursor - m_out.constData() : m_out.size();
        const qsizetype wanted = std::max<qsizetype>({used + qsizetype(more), 2 * used, m_out.capacity(), 256});
        m_out.resize(wanted);
        m_cursor = m_out.data() + used;
        m_end = m_out.data() + m_out.size();
    }

    QByteArray &m_out;
    char *m_cursor = nullptr;
    char *m_end = nullptr;
};

// Found by RapidJSON's writer through argument-dependent lookup.
void PutReserve(ByteArrayStream &stream, size_t count)
{
    stream.reserve(count);
}
void PutUnsafe(ByteArrayStream &stream, char c)
{
    stream.putUnsafe(c);
}

// Writes records as compact JSON into one array.
class RecordWriter
{
public:
    explicit RecordWriter(QByteArray &out) : m_stream(out), m_writer(m_stream) {}

    rapidjson::Writer<ByteArrayStream> &json() { return m_writer; }

    void media(const Media &media)
    {
        m_writer.StartObject();
        text("id", media.id);
        text("name", media.name);
        text("kind", media.kind);
        text("group", media.group);
        text("image", media.image);
        if (media.url) // an absent value is left out, never written as null
            text("url", *media.url);
        text("ext", media.ext);
        if (media.season)
            text("season", *media.season);
        m_writer.EndObject();
    }

    void source(const Source &source)
    {
        m_writer.StartObject();
        text("name", source.name);
        text("type", source.type);
        text("address", source.address);
        text("username", source.username);
        text("password", source.password);
        m_writer.EndObject();
    }

    void finish() { m_stream.finish(); }

private:
    // Most texts (ids, addresses, kinds, extensions) are ASCII: those are copied through one
    // scratch buffer instead of a new array per text. The others take Qt's own encoding.
    void text(const char *key, const QString &value)
    {
        m_writer.Key(key);
        const qsizetype length = value.size();
        m_ascii.resize(length);
        char *out = m_ascii.data();
        const QChar *in = value.constData();
        for (qsizetype i = 0; i < length; ++i) {
            if (in[i].unicode() >= 0x80) {
                const QByteArray utf8 = value.toUtf8();
                m_writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
                return;
            }
            out[i] = char(in[i].unicode());
        }
        m_writer.String(out, rapidjson::SizeType(length));
    }

    ByteArrayStream m_stream;
    rapidjson::Writer<ByteArrayStream> m_writer;
    QByteArray m_ascii;
};

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Repeated texts (kind, ext, group) share one QString, so a large library holds each once.
class Interner
{
public:
    const QString &operator()(std::string_view text)
    {
        auto it = m_texts.find(text);
        if (it == m_texts.end())
            it = m_texts.emplace(text, toQString(text)).first;
        return it->second;
    }

private:
    std::unordered_map<std::string_view, QString> m_texts;
};

bool readRequired(simdjson::dom::object object, std::string_view key, QString &out)
{
    std::string_view text;
    if (object[key].get_string().get(text) != simdjson::SUCCESS)
        return false;
    out = toQString(text);
    return true;
}

bool readRequired(simdjson::dom::object object, std::string_view key, QString &out, Interner &intern)
{
    std::string_view text;
    if (object[key].get_string().get(text) != simdjson::SUCCESS)
        return false;
    out = intern(text);
    return true;
}

// Missing or null reads as absent; a string (the empty one too) as present; anything else fails.
bool readOptional(simdjson::dom::object object, std::string_view key, std::optional<QString> &out)
{
    simdjson::dom::element value;
    if (object[key].get(value) != simdjson::SUCCESS || value.is_null()) {
        out.reset();
        return true;
    }
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        return false;
    out = toQString(text);
    return true;
}

std::optional<Media> mediaFrom(simdjson::dom::element element, Interner &intern)
{
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    Media media;
    if (!readRequired(object, "id", media.id) || !readRequired(object, "name", media.name) ||
        !readRequired(object, "kind", media.kind, intern) ||
        !readRequired(object, "group", media.group, intern) || !readRequired(object, "image", media.image) ||
        !readOptional(object, "url", media.url) || !readRequired(object, "ext", media.ext, intern) ||
        !readOptional(object, "season", media.season))
        return std::nullopt;
    return media;
}

std::optional<Source> sourceFrom(simdjson::dom::element element)
{
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    Source source;
    if (!readRequired(object, "name", source.name) || !readRequired(object, "type", source.type) ||
        !readRequired(object, "address", source.address) ||
        !readRequired(object, "username", source.username) ||
        !readRequired(object, "password", source.password))
        return std::nullopt;
    return source;
}

// Libraries at least this large are built on two threads.
constexpr size_t kTwoThreadsFrom = 20'000;

// Builds `count` entries from `from` on into `entries`; false when one of them is not one.
bool buildEntries(simdjson::dom::array::iterator from, size_t count, Media *entries)
{
    Interner intern;
    for (size_t i = 0; i < count; ++i, ++from) {
        std::optional<Media> media = mediaFrom(*from, intern);
        if (!media)
            return false;
        entries[i] = std::move(*media);
    }
    return true;
}

} // namespace

QByteArray writeJson(const Media &media)
{
    QByteArray out;
    RecordWriter writer(out);
    writer.media(media);
    writer.finish();
    return out;
}

QByteArray writeJson(const Source &source)
{
    QByteArray out;
    RecordWriter writer(out);
    writer.source(source);
    writer.finish();
    return out;
}

QByteArray writeJson(const LibrarySnapshot &snapshot)
{
    QByteArray out;
    out.reserve(64 + snapshot.items.size() * 192);
    RecordWriter writer(out);
    writer.json().StartObject();
    writer.json().Key("source");
    writer.source(snapshot.source);
    writer.json().Key("items");
    writer.json().StartArray();
    for (const Media &media : snapshot.items)
        writer.media(media);
    writer.json().EndArray();
    writer.json().EndObject();
    writer.finish();
    return out;
}

struct RecordReader::Parser
{
    simdjson::dom::parser dom;

    // `padded`: the bytes after the text may be read, so the parser needs no copy of it.
    std::optional<simdjson::dom::element> parse(QByteArrayView json, bool padded = false)
    {
        if (json.isEmpty()) // not JSON; and the parser must not be handed a null buffer
            return std::nullopt;
        simdjson::dom::element root;
        if (dom.parse(json.data(), size_t(json.size()), !padded).get(root) != simdjson::SUCCESS)
            return std::nullopt;
        return root;
    }
};

RecordReader::RecordReader() : m_parser(std::make_unique<Parser>()) {}
RecordReader::~RecordReader() = default;

void RecordReader::releaseBuffers()
{
    m_parser = std::make_unique<Parser>();
}

std::optional<Media> RecordReader::readMedia(QByteArrayView json)
{
    auto root = m_parser->parse(json);
    if (!root)
        return std::nullopt;
    Interner intern;
    return mediaFrom(*root, intern);
}

std::optional<Source> RecordReader::readSource(QByteArrayView json)
{
    auto root = m_parser->parse(json);
    if (!root)
        return std::nullopt;
    return sourceFrom(*root);
}

std::optional<LibrarySnapshot> RecordReader::readSnapshot(const QByteArray &json)
{
    const bool padded = json.capacity() - json.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    auto root = m_parser->parse(json, padded);
    if (!root)
        return std::nullopt;
    simdjson::dom::object object;
    simdjson::dom::element sourceElement;
    simdjson::dom::array items;
    if (root->get_object().get(object) != simdjson::SUCCESS ||
        object["source"].get(sourceElement) != simdjson::SUCCESS ||
        object["items"].get_array().get(items) != simdjson::SUCCESS)
        return std::nullopt;
    auto source = sourceFrom(sourceElement);
    if (!source)
        return std::nullopt;
    LibrarySnapshot snapshot{*source, {}};
    size_t count = items.size();
    if (count >= 0xFFFFFF) { // the parser's count stops there
        count = 0;
        for (auto it = items.begin(); it != items.end(); ++it)
            ++count;
    }
    snapshot.items.resize(qsizetype(count));
    Media *const entries = snapshot.items.data(); // the slots both halves fill

    // Building the entries is most of reading a large library, and the tree is only read while
    // they are built, so a large library is built in two halves at once, each into its own slots.
    size_t firstHalf = count;
    auto middle = items.begin();
    bool secondHalfRead = true;
    std::exception_ptr secondHalfFailure;
    std::thread helper;
    if (count >= kTwoThreadsFrom) {
        firstHalf = count / 2;
        for (size_t i = 0; i < firstHalf; ++i)
            ++middle;
        try {
            helper = std::thread([&] {
                try {
                    secondHalfRead = buildEntries(middle, count - firstHalf, entries + firstHalf);
                } catch (...) {
                    secondHalfFailure = std::current_exception();
                }
            });
        } catch (const std::system_error &) {
            firstHalf = count; // no second thread to be had: this one builds them all
        }
    }
    const bool firstHalfRead = buildEntries(items.begin(), firstHalf, entries);
    if (helper.joinable())
        helper.join();
    if (secondHalfFailure)
        std::rethrow_exception(secondHalfFailure);
    if (!firstHalfRead || !secondHalfRead)
        return std::nullopt; // one bad entry fails the whole snapshot
    return snapshot;
}

} // namespace talvo
