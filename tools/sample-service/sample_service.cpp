// SPDX-License-Identifier: GPL-3.0-or-later
#include "sample_service.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <httplib.h>
#include <mutex>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdexcept>
#include <thread>

namespace talvo::sample {
namespace {

// Compares two strings byte by byte after std::tolower. The four-iterator std::equal returns false
// when the lengths differ.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Builds {"error":sentence} with rapidjson, which escapes any quotes or control characters in the
// sentence.
std::string jsonError(std::string_view sentence)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("error");
    w.String(sentence.data(), rapidjson::SizeType(sentence.size()));
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

// Keeps empty parts: "a//b" gives "a", "", "b", an empty text gives one empty part, and "/x" gives
// "", "x". route() relies on that leading empty part.
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Chooses the Content-Type for a served file from its extension, compared in lower case so ".MP4"
// matches. Unknown extensions get application/octet-stream.
std::string mimeType(const std::filesystem::path &file)
{
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".mp4" || ext == ".m4v")
        return "video/mp4";
    if (ext == ".ts")
        return "video/mp2t";
    if (ext == ".mkv")
        return "video/x-matroska";
    if (ext == ".webm")
        return "video/webm";
    if (ext == ".m3u8")
        return "application/vnd.apple.mpegurl";
    if (ext == ".png")
        return "image/png";
    if (ext == ".jpg" || ext == ".jpeg")
        return "image/jpeg";
    return "application/octet-stream";
}

// Compared against the decoded path as it arrives; the path prefix never applies to it.
constexpr std::string_view kPortalPath = "/api-player/v1/media-accounts";
constexpr std::string_view kSeriesInfoAction = "get_series_info";
constexpr std::string_view kNotJsonPage =
    "<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head>"
    "<body><h1>Bad Gateway</h1><p>The upstream server is not available.</p></body></html>\n";
// Limits each write into a sink, and sets the size of the block of spaces used for large bodies.
constexpr std::size_t kWriteChunk = 1 << 20;

// What the service would answer, before any fault.
struct Outgoing
{
    int status = 200;
    // Shared so that cached catalogue bodies and rendered playlists are handed to the sender
    // without copying the string.
    std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
    std::string contentType = "application/json";
    TextPairs headers;
    // When set, send() streams this file and ignores body.
    std::optional<std::filesystem::path> file;
    bool isXtream = false;
    // isXtream and action are what takeFault() uses to look up action faults.
    std::string action; // for player_api.php: the action ("" for the account check)
};

} // namespace

// Returns the first query pair whose decoded name matches exactly. A missing name gives nullopt,
// which differs from a name present with an empty value.
std::optional<std::string> RecordedRequest::queryValue(std::string_view name) const
{
    for (const auto &[key, value] : query) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// Header names are matched case-insensitively and the first match wins. The value is returned as
// received.
std::optional<std::string> RecordedRequest::header(std::string_view name) const
{
    for (const auto &[key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

struct SampleService::State
{
    mutable std::mutex mutex; // guards everything below except the server and the stop signal
    std::string prefix;
    std::string username;
    std::string password;
    // authJson and statusJson are written verbatim as raw JSON into the account reply, and an
    // empty string leaves the key out.
    std::string authJson = "1";
    std::string statusJson = "\"Active\"";
    // When set, this body answers every account check, whatever credentials are sent.
    std::optional<std::string> accountReply;
    std::map<std::string, std::shared_ptr<const std::string>> actions;
    std::map<std::string, std::shared_ptr<const std::string>> seriesInfo;
    // Caches the playlist text with "{{base}}" replaced. route() renders it again whenever the
    // base URL differs from renderedFor, as it does after a restart on another port.
    struct Playlist
    {
        std::shared_ptr<const std::string> text;
        std::shared_ptr<const std::string> rendered; // for renderedFor
        std::string renderedFor;
    };
    std::map<std::string, Playlist> playlists;
    std::optional<std::string> portalToken;
    std::map<std::string, Reply> portalReplies;
    std::map<std::string, std::filesystem::path> mediaFiles;
    std::optional<std::filesystem::path> streamFile;
    // Keyed by the decoded kind and file name, for example "movie/7.mp4". route() compares this
    // against segments[0] + '/' + segments[3].
    std::map<std::string, std::filesystem::path> streamFiles; // "kind/ID.EXT"
    std::map<std::string, Reply> replies;
    std::map<std::string, Fault> pathFaults;
    // A Fault with times > 0 is removed once used that many times; any other value keeps it in
    // place until clearFaults().
    std::map<std::string, Fault> actionFaults;
    std::vector<RecordedRequest> log;
    std::uint16_t port = 0;

    // The server and its thread; only start() and stop() touch these.
    std::mutex lifecycle;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;

    // Stop signal for delays and long bodies.
    std::mutex stopMutex;
    std::condition_variable stopCondition;
    std::atomic<bool> stopping{false};

    // The caller must already hold mutex, because port is read without locking.
    std::string baseUrlLocked() const { return "http://127.0.0.1:" + std::to_string(port); }

    void handle(const httplib::Request &request, httplib::Response &response);
    RecordedRequest record(const httplib::Request &request);
    Outgoing route(const RecordedRequest &request);
    Outgoing xtream(const RecordedRequest &request);
    Outgoing portal(const RecordedRequest &request);
    Outgoing stream(const std::vector<std::string> &segments);
    std::optional<Fault> takeFault(const RecordedRequest &request, const Outgoing &outgoing);
    bool sleep(std::chrono::milliseconds delay);
    void send(httplib::Response &response, Outgoing outgoing, const std::optional<Fault> &fault);
};

// Splits the target at the first '?'. The path is percent-decoded with '+' kept as it is, and
// rawPath keeps the undecoded form that stream routing splits on.
RecordedRequest SampleService::State::record(const httplib::Request &request)
{
    RecordedRequest r;
    r.method = request.method;
    const std::size_t question = request.target.find('?');
    r.rawPath = request.target.substr(0, question);
    r.path = httplib::detail::decode_url(r.rawPath, false);
    if (question != std::string::npos) {
        r.rawQuery = request.target.substr(question + 1);
        // Empty items, as in "a=1&&b=2", are skipped. An item without '=' gets an empty value, and
        // repeated names keep their order.
        for (const std::string &item : split(r.rawQuery, '&')) {
            if (item.empty())
                continue;
            const std::size_t equals = item.find('=');
            // Form decoding, as PHP reads a query: percent escapes, and '+' is a space.
            r.query.emplace_back(httplib::detail::decode_url(item.substr(0, equals), true),
                                 equals == std::string::npos
                                     ? std::string()
                                     : httplib::detail::decode_url(item.substr(equals + 1), true));
        }
    }
    for (const auto &[name, value] : request.headers) {
        // The server library files the peer's addresses among the headers.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        r.headers.emplace_back(name, value);
    }
    r.body = request.body;
    return r;
}

// Tries, in order: an explicit reply for the path, player_api.php under the prefix, the portal,
// playlists, media files, stream addresses, and finally 404. The mutex is held throughout, so
// xtream(), portal() and stream() run under it.
Outgoing SampleService::State::route(const RecordedRequest &request)
{
    std::unique_lock lock(mutex);
    Outgoing out;
    if (auto it = replies.find(request.path); it != replies.end()) {
        out.status = it->second.status;
        out.body = std::make_shared<const std::string>(it->second.body);
        out.contentType = it->second.contentType;
        out.headers = it->second.headers;
        return out;
    }
    if (request.path == prefix + "/player_api.php")
        return xtream(request);
    if (request.path == kPortalPath)
        return portal(request);
    if (auto it = playlists.find(request.path); it != playlists.end()) {
        State::Playlist &playlist = it->second;
        const std::string base = baseUrlLocked();
        if (!playlist.rendered || playlist.renderedFor != base) {
            // One pass: the playlist can hold a quarter of a million addresses.
            constexpr std::string_view kMark = "{{base}}";
            const std::string &source = *playlist.text;
            std::string text;
            // The extra eighth is only a guess at the growth from substitution; append grows the
            // string further if it is not enough.
            text.reserve(source.size() + source.size() / 8);
            std::size_t from = 0;
            for (std::size_t at = source.find(kMark); at != std::string::npos;
                 at = source.find(kMark, from)) {
                text.append(source, from, at - from).append(base);
                from = at + kMark.size();
            }
            text.append(source, from);
            playlist.rendered = std::make_shared<const std::string>(std::move(text));
            playlist.renderedFor = base;
        }
        out.body = playlist.rendered;
        out.contentType = "audio/x-mpegurl; charset=utf-8";
        return out;
    }
    if (auto it = mediaFiles.find(request.path); it != mediaFiles.end()) {
        out.file = it->second;
        return out;
    }
    // <prefix>/{live,movie,series}/USER/PASS/NAME, split on the path as sent so that an encoded
    // "/" inside the user name or password stays inside its segment.
    if (request.rawPath.compare(0, prefix.size(), prefix) == 0) {
        std::vector<std::string> segments =
            split(std::string_view(request.rawPath).substr(prefix.size()), '/');
        if (segments.size() == 5 && segments[0].empty() &&
            (segments[1] == "live" || segments[1] == "movie" || segments[1] == "series")) {
            // After the erase, the segments are kind, user name, password and name, each decoded
            // only at this point.
            segments.erase(segments.begin());
            for (std::string &segment : segments)
                segment = httplib::detail::decode_url(segment, false);
            return stream(segments);
        }
    }
    out.status = 404;
    out.body = std::make_shared<const std::string>("Not Found\n");
    out.contentType = "text/plain";
    return out;
}

Outgoing SampleService::State::xtream(const RecordedRequest &request)
{
    Outgoing out;
    out.isXtream = true;
    out.action = request.queryValue("action").value_or("");
    // Each query value is an optional compared with a string, so a missing username or password
    // parameter never signs in, even when the configured one is empty.
    const bool signedIn =
        request.queryValue("username") == username && request.queryValue("password") == password;
    auto body = [](std::string text) { return std::make_shared<const std::string>(std::move(text)); };

    // With no action this is the account check: the override body if set, {"user_info":{"auth":0}}
    // on wrong credentials, and otherwise the full user_info and server_info object.
    if (out.action.empty()) {
        if (accountReply) {
            out.body = body(*accountReply);
        } else if (!signedIn) {
            out.body = body(R"({"user_info":{"auth":0}})");
        } else {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
            auto text = [&w](const char *key, const std::string &value) {
                w.Key(key);
                w.String(value.data(), rapidjson::SizeType(value.size()));
            };
            w.StartObject();
            w.Key("user_info");
            w.StartObject();
            text("username", username);
            text("password", password);
            text("message", "Welcome to the sample service");
            if (!authJson.empty()) {
                w.Key("auth");
                // RawValue copies authJson unchecked; kNumberType only labels it for the writer.
                w.RawValue(authJson.data(), authJson.size(), rapidjson::kNumberType);
            }
            if (!statusJson.empty()) {
                w.Key("status");
                w.RawValue(statusJson.data(), statusJson.size(), rapidjson::kStringType);
            }
            text("exp_date", "1893456000");
            text("is_trial", "0");
            text("active_cons", "0");
            text("created_at", "1672531200");
            text("max_connections", "2");
            w.Key("allowed_output_formats");
            w.StartArray();
            w.String("m3u8");
            w.String("ts");
            w.EndArray();
            w.EndObject();
            w.Key("server_info");
            w.StartObject();
            text("url", "127.0.0.1");
            text("port", std::to_string(port));
            text("server_protocol", "http");
            text("timezone", "UTC");
            w.Key("timestamp_now");
            w.Int64(1700000000);
            w.EndObject();
            w.EndObject();
            out.body = body({buffer.GetString(), buffer.GetSize()});
        }
        return out;
    }
    // Every action needs valid credentials. A failure gets 401 with the default empty body.
    if (!signedIn) {
        out.status = 401;
        return out;
    }
    // Series info comes from the stored bodies by series_id, falls back to generatedSeriesInfo for
    // unknown ids, and returns an empty structure when the id is missing or empty.
    if (out.action == kSeriesInfoAction) {
        const std::optional<std::string> id = request.queryValue("series_id");
        if (!id || id->empty())
            out.body = body(R"({"seasons":[],"info":[],"episodes":[]})");
        else if (auto it = seriesInfo.find(*id); it != seriesInfo.end())
            out.body = it->second;
        else
            out.body = body(generatedSeriesInfo(*id));
        return out;
    }
    // Unknown actions answer an empty JSON array rather than an error.
    if (auto it = actions.find(out.action); it != actions.end())
        out.body = it->second;
    else
        out.body = body("[]");
    return out;
}

// Checks run in order: portal enabled (404), POST (405), exact bearer token (401), then a JSON
// object carrying string fields mode, code and device_id (400). All three fields are required
// whatever the mode.
Outgoing SampleService::State::portal(const RecordedRequest &request)
{
    Outgoing out;
    auto fail = [&out](int status, std::string_view sentence) {
        out.status = status;
        out.body = std::make_shared<const std::string>(jsonError(sentence));
        return out;
    };
    if (!portalToken)
        return fail(404, "Not found.");
    if (request.method != "POST")
        return fail(405, "Use POST.");
    if (request.header("Authorization") != "Bearer " + *portalToken)
        return fail(401, "Invalid portal token.");
    rapidjson::Document document;
    document.Parse(request.body.data(), request.body.size());
    auto field = [&document](const char *name) -> const rapidjson::Value * {
        if (!document.IsObject())
            return nullptr;
        auto it = document.FindMember(name);
        return it != document.MemberEnd() && it->value.IsString() ? &it->value : nullptr;
    };
    const rapidjson::Value *mode = field("mode");
    const rapidjson::Value *code = field("code");
    const rapidjson::Value *device = field("device_id");
    // field() already returns nullptr for a document that is not an object, but HasParseError also
    // rejects a valid object followed by trailing text.
    if (document.HasParseError() || !mode || !code || !device)
        return fail(400, "Invalid request.");
    const std::string_view modeText(mode->GetString(), mode->GetStringLength());
    std::string key;
    if (modeText == "code")
        key.assign(code->GetString(), code->GetStringLength());
    else if (modeText == "device")
        key.assign(device->GetString(), device->GetStringLength());
    else
        return fail(400, "Unknown lookup mode.");
    // The chosen code or device id picks a configured reply. Unknown keys get 200 with an empty
    // accounts list.
    if (auto it = portalReplies.find(key); it != portalReplies.end()) {
        out.status = it->second.status;
        out.body = std::make_shared<const std::string>(it->second.body);
        out.contentType = it->second.contentType;
        out.headers = it->second.headers;
        return out;
    }
    out.body = std::make_shared<const std::string>(R"({"accounts":[]})");
    return out;
}

// Takes decoded segments of kind, user name, password and name. Wrong credentials give 401;
// otherwise it serves the file registered for kind/name, then the shared stream file, and
// otherwise 404.
Outgoing SampleService::State::stream(const std::vector<std::string> &segments)
{
    Outgoing out;
    out.contentType = "text/plain";
    if (segments[1] != username || segments[2] != password) {
        out.status = 401;
        return out;
    }
    if (auto it = streamFiles.find(segments[0] + '/' + segments[3]); it != streamFiles.end())
        out.file = it->second;
    else if (streamFile)
        out.file = *streamFile;
    else
        out.status = 404;
    return out;
}

// A path fault takes precedence over an action fault, and action faults apply only to
// player_api.php. With times 2, the first call leaves 1 and the second erases the entry; both
// calls return the fault.
std::optional<Fault> SampleService::State::takeFault(const RecordedRequest &request, const Outgoing &outgoing)
{
    std::lock_guard lock(mutex);
    auto take = [](std::map<std::string, Fault> &faults, const std::string &key) -> std::optional<Fault> {
        auto it = faults.find(key);
        if (it == faults.end())
            return std::nullopt;
        Fault fault = it->second;
        if (it->second.times > 0 && --it->second.times == 0)
            faults.erase(it);
        return fault;
    };
    if (auto fault = take(pathFaults, request.path))
        return fault;
    if (outgoing.isXtream)
        return take(actionFaults, outgoing.action);
    return std::nullopt;
}

// Returns true if the whole delay passed and false if stop() set stopping first, since wait_for
// with a predicate returns the predicate's value.
bool SampleService::State::sleep(std::chrono::milliseconds delay)
{
    std::unique_lock lock(stopMutex);
    return !stopCondition.wait_for(lock, delay, [this] { return stopping.load(); });
}

// Applies the fault to the answer, then installs the body as a file, a generated large body, a
// fixed string, or empty content.
void SampleService::State::send(httplib::Response &response, Outgoing out, const std::optional<Fault> &fault)
{
    bool dropMidBody = false;
    bool chunked = false;
    std::optional<std::uint64_t> largeBody;
    if (fault) {
        dropMidBody = fault->dropMidBody;
        chunked = fault->chunked;
        // The replacements are applied in order: a not-JSON page, a fault status with its body, or
        // only a body. largeBody then overrides all of these, and invalidUtf8 appends to whatever
        // body remains.
        if (fault->notJson) {
            // Aggregate initialisation leaves the other fields at their defaults, so the original
            // headers and file are dropped.
            out =
                Outgoing{200, std::make_shared<const std::string>(kNotJsonPage), "text/html; charset=utf-8"};
        } else if (fault->status) {
            out = Outgoing{*fault->status, std::make_shared<const std::string>(fault->body.value_or("")),
                           fault->contentType};
        } else if (fault->body) {
            out.body = std::make_shared<const std::string>(*fault->body);
            out.contentType = fault->contentType;
            out.file.reset();
        }
        if (fault->largeBody) {
            out = Outgoing{200, std::make_shared<const std::string>(), fault->contentType};
            largeBody = fault->largeBody;
        }
        if (fault->invalidUtf8) {
            std::string text = *out.body;
            if (!text.empty() && text.back() != '\n')
                text += '\n';
            // Goes on a line of its own after the body, which is why a newline is added first when
            // the body lacks one.
            text += "#\xC3(\n";
            out.body = std::make_shared<const std::string>(std::move(text));
            out.file.reset();
        }
    }

    // Left unset for 200 so that the server library answers a Range request with 206.
    response.status = out.status == 200 ? -1 : out.status;
    for (const auto &[name, value] : out.headers)
        response.set_header(name, value);

    if (out.file) {
        // A file, read piece by piece; the server library answers Range requests from this.
        std::error_code error;
        // A missing or unreadable file yields 404 instead of an empty 200.
        const std::uintmax_t size = std::filesystem::file_size(*out.file, error);
        if (error) {
            response.status = 404;
            response.set_content("Not Found\n", "text/plain");
            return;
        }
        // One stream, shared by every call of the provider below; clear() resets end-of-file state
        // left by an earlier read before seeking.
        auto in = std::make_shared<std::ifstream>(*out.file, std::ios::binary);
        response.set_header("Accept-Ranges", "bytes");
        response.set_content_provider(
            std::size_t(size), mimeType(*out.file),
            [in, this](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                if (stopping)
                    return false;
                std::vector<char> buffer(std::min(length, kWriteChunk));
                in->clear();
                in->seekg(std::streamoff(offset));
                in->read(buffer.data(), std::streamsize(buffer.size()));
                const std::streamsize got = in->gcount();
                // A read of zero bytes returns false, which ends the response early.
                return got > 0 && sink.write(buffer.data(), std::size_t(got));
            });
        return;
    }

    if (largeBody) {
        // "[", spaces, "]": produced while sent, never held.
        const std::uint64_t total = *largeBody;
        // Example with total 3: the single piece is "[ ]". With total 1 it is just "[", because
        // the closing bracket needs total > 1.
        auto piece = [total](std::uint64_t offset, std::size_t length, std::string &buffer) {
            static const std::string spaces(kWriteChunk, ' ');
            buffer.assign(spaces, 0, std::min<std::size_t>(length, kWriteChunk));
            if (offset == 0 && !buffer.empty())
                buffer.front() = '[';
            if (offset + buffer.size() == total && total > 1)
                buffer.back() = ']';
        };
        if (chunked) {
            response.set_chunked_content_provider(
                out.contentType, [this, total, piece](std::size_t offset, httplib::DataSink &sink) {
                    if (stopping)
                        return false;
                    // The end is signalled with done(); returning false instead would cut the
                    // connection off.
                    if (offset >= total) {
                        sink.done();
                        return true;
                    }
                    std::string buffer;
                    piece(offset, std::size_t(std::min<std::uint64_t>(total - offset, kWriteChunk)), buffer);
                    return sink.write(buffer.data(), buffer.size());
                });
        } else {
            response.set_content_provider(
                std::size_t(total), out.contentType,
                [this, piece](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                    if (stopping)
                        return false;
                    std::string buffer;
                    piece(offset, length, buffer);
                    return sink.write(buffer.data(), buffer.size());
                });
        }
        return;
    }

    std::shared_ptr<const std::string> body = out.body;
    // Empty content is set directly unless a fault needs the provider to cut or chunk it.
    if (body->empty() && !dropMidBody && !chunked) {
        response.set_content(std::string(), out.contentType);
        return;
    }
    if (chunked) {
        response.set_chunked_content_provider(
            out.contentType, [this, body, dropMidBody](std::size_t offset, httplib::DataSink &sink) {
                // With dropMidBody, a 10-byte body sends 5 bytes and then returns false, so no
                // terminating chunk is written.
                const std::size_t end = dropMidBody ? body->size() / 2 : body->size();
                if (stopping || (dropMidBody && offset >= end))
                    return false;
                if (offset >= end) {
                    sink.done();
                    return true;
                }
                const std::size_t n = std::min(end - offset, kWriteChunk);
                return sink.write(body->data() + offset, n);
            });
        return;
    }
    // The declared length is always the full body size, so a dropped body ends short of its
    // Content-Length.
    response.set_content_provider(
        body->size(), out.contentType,
        [this, body, dropMidBody](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            const std::size_t end = dropMidBody ? body->size() / 2 : body->size();
            if (stopping || offset >= end)
                return false; // closes the connection with the body cut short
            const std::size_t n = std::min({length, end - offset, kWriteChunk});
            return sink.write(body->data() + offset, n);
        });
}

// Every request is logged before routing, including ones later delayed or faulted. A delay
// interrupted by stop() answers 503.
void SampleService::State::handle(const httplib::Request &request, httplib::Response &response)
{
    RecordedRequest recorded = record(request);
    {
        std::lock_guard lock(mutex);
        log.push_back(recorded);
    }
    Outgoing outgoing = route(recorded);
    const std::optional<Fault> fault = takeFault(recorded, outgoing);
    if (fault && fault->delay.count() > 0 && !sleep(fault->delay)) {
        response.status = 503;
        return;
    }
    send(response, std::move(outgoing), fault);
}

SampleService::SampleService() : d(std::make_unique<State>()) {}

SampleService::~SampleService()
{
    stop();
}

// Throws if already running or if binding fails. Otherwise it serves every method and path through
// handle() on a new thread and returns the bound port.
std::uint16_t SampleService::start(std::uint16_t port)
{
    std::lock_guard lifecycle(d->lifecycle);
    if (d->server)
        throw std::runtime_error("the sample service is already running");
    auto server = std::make_unique<httplib::Server>();
    // One request per connection: no idle keep-alive connection holds stop() up.
    server->set_keep_alive_max_count(1);
    server->set_keep_alive_timeout(1);
    auto handler = [state = d.get()](const httplib::Request &request, httplib::Response &response) {
        state->handle(request, response);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Delete(".*", handler);
    server->Patch(".*", handler);

    int bound = -1;
    if (port == 0)
        bound = server->bind_to_any_port("127.0.0.1");
    else if (server->bind_to_port("127.0.0.1", port))
        bound = port;
    // bind_to_port's boolean result is mapped to the requested port, so one check covers both ways
    // of binding.
    if (bound <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));

    // Cleared so that a service started again after stop() does not end its transfers at once.
    d->stopping = false;
    {
        std::lock_guard lock(d->mutex);
        d->port = std::uint16_t(bound);
    }
    d->server = std::move(server);
    // Shared with the thread so the wait below also ends if listen_after_bind returns without the
    // loop ever running.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    d->thread = std::thread([server = d->server.get(), finished] {
        server->listen_after_bind();
        *finished = true;
    });
    // The server library's stop() only takes effect once its loop runs: wait for it, so that a
    // stop() right after start() cannot be lost.
    while (!d->server->is_running() && !*finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::uint16_t(bound);
}

// Does nothing when not running. Afterwards start() may be called again.
void SampleService::stop()
{
    std::lock_guard lifecycle(d->lifecycle);
    if (!d->server)
        return;
    {
        // stopping is set under stopMutex so that a sleep() between checking its predicate and
        // waiting cannot miss the notify below.
        std::lock_guard lock(d->stopMutex);
        d->stopping = true;
    }
    d->stopCondition.notify_all();
    // Providers see stopping and return false, so long transfers end and the join can finish.
    d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
    d->server.reset();
}

std::uint16_t SampleService::port() const
{
    std::lock_guard lock(d->mutex);
    return d->port;
}

std::string SampleService::baseUrl() const
{
    std::lock_guard lock(d->mutex);
    return d->baseUrlLocked();
}

std::string SampleService::portalBase() const
{
    return baseUrl() + "/api-player/v1/";
}

// Trims trailing slashes and adds a leading one: "api/" becomes "/api", "/" becomes "", and ""
// stays "".
void SampleService::setPathPrefix(std::string prefix)
{
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    if (!prefix.empty() && prefix.front() != '/')
        prefix.insert(prefix.begin(), '/');
    std::lock_guard lock(d->mutex);
    d->prefix = std::move(prefix);
}

void SampleService::setXtreamAccount(std::string username, std::string password, std::string authJson,
                                     std::string statusJson)
{
    std::lock_guard lock(d->mutex);
    d->username = std::move(username);
    d->password = std::move(password);
    d->authJson = std::move(authJson);
    d->statusJson = std::move(statusJson);
}

void SampleService::setAccountReply(std::optional<std::string> body)
{
    std::lock_guard lock(d->mutex);
    d->accountReply = std::move(body);
}

// Replaces all actions and series info, but only the "/playlist.m3u" playlist; playlists set under
// other paths stay. The rendered cache is reset.
void SampleService::setCatalogue(CatalogueData data)
{
    std::lock_guard lock(d->mutex);
    d->actions.clear();
    for (auto &[action, body] : data.actions)
        d->actions[action] = std::make_shared<const std::string>(std::move(body));
    d->seriesInfo.clear();
    for (auto &[id, body] : data.seriesInfo)
        d->seriesInfo[id] = std::make_shared<const std::string>(std::move(body));
    d->playlists["/playlist.m3u"] = {std::make_shared<const std::string>(std::move(data.playlist)), {}, {}};
}

void SampleService::setActionReply(std::string action, std::string body)
{
    std::lock_guard lock(d->mutex);
    d->actions[std::move(action)] = std::make_shared<const std::string>(std::move(body));
}

void SampleService::setSeriesInfo(std::string seriesId, std::string body)
{
    std::lock_guard lock(d->mutex);
    d->seriesInfo[std::move(seriesId)] = std::make_shared<const std::string>(std::move(body));
}

void SampleService::setPlaylist(std::string path, std::string text)
{
    std::lock_guard lock(d->mutex);
    // Empty rendered and renderedFor make route() render the playlist on the next request.
    d->playlists[std::move(path)] = {std::make_shared<const std::string>(std::move(text)), {}, {}};
}

void SampleService::setPortalToken(std::string token)
{
    std::lock_guard lock(d->mutex);
    d->portalToken = std::move(token);
}

void SampleService::setPortalReply(std::string codeOrDeviceId, int status, std::string body)
{
    std::lock_guard lock(d->mutex);
    // Only status and body are given; the remaining Reply fields take their defaults.
    d->portalReplies[std::move(codeOrDeviceId)] = Reply{status, std::move(body)};
}

void SampleService::addMediaFile(std::string urlPath, std::filesystem::path file)
{
    std::lock_guard lock(d->mutex);
    d->mediaFiles[std::move(urlPath)] = std::move(file);
}

void SampleService::setStreamFile(std::filesystem::path file)
{
    std::lock_guard lock(d->mutex);
    d->streamFile = std::move(file);
}

void SampleService::addStreamFile(std::string kind, std::string name, std::filesystem::path file)
{
    std::lock_guard lock(d->mutex);
    // The name is matched against the decoded last path segment, extension included.
    d->streamFiles[kind + '/' + name] = std::move(file);
}

void SampleService::setReply(std::string path, Reply reply)
{
    std::lock_guard lock(d->mutex);
    // Explicit replies are checked before every other route, so this can shadow player_api.php or
    // a playlist.
    d->replies[std::move(path)] = std::move(reply);
}

void SampleService::setFault(std::string path, Fault fault)
{
    std::lock_guard lock(d->mutex);
    // Keyed by the decoded path. Setting it again replaces the fault together with its remaining
    // count.
    d->pathFaults[std::move(path)] = std::move(fault);
}

void SampleService::setActionFault(std::string action, Fault fault)
{
    std::lock_guard lock(d->mutex);
    d->actionFaults[std::move(action)] = std::move(fault);
}

void SampleService::clearFaults()
{
    std::lock_guard lock(d->mutex);
    d->pathFaults.clear();
    d->actionFaults.clear();
}

std::vector<RecordedRequest> SampleService::requests() const
{
    std::lock_guard lock(d->mutex);
    // Returns a copy, so the caller may read it while requests keep arriving.
    return d->log;
}

void SampleService::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->log.clear();
}

} // namespace talvo::sample
