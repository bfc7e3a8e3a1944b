// SPDX-License-Identifier: GPL-3.0-or-later
// A small media service on 127.0.0.1 that speaks what the player talks to: an Xtream-style
// player_api.php interface, M3U playlists, the operator portal's account lookup and media files
// with byte ranges. It runs on its own threads, so a test on the Qt event loop can talk to it,
// records every request it receives and misbehaves on demand (delays, other statuses, bodies cut
// short, oversized, not UTF-8 or not JSON). It is a test fixture and a demo server, nothing more.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvo::sample {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

// The reply bodies of one Xtream catalogue, and the same catalogue as an M3U playlist.
struct CatalogueData
{
    // Action ("get_live_categories", "get_live_streams", "get_vod_categories", "get_vod_streams",
    // "get_series_categories", "get_series") -> reply body.
    std::map<std::string, std::string> actions;
    // Series id -> reply body of "get_series_info". A series missing here gets episodes made up
    // from its id (the same id always gives the same episodes).
    std::map<std::string, std::string> seriesInfo;
    // The M3U text. Every "{{base}}" in it stands for the service's base address and is replaced
    // when the playlist is served, so that the entries play from this service.
    std::string playlist;
};

// The kinds of entry a generated catalogue holds, in these proportions of `entries`.
struct GenerateOptions
{
    std::size_t entries = 1000;
    std::uint32_t seed = 1;
    std::string username; // written into the playlist's stream addresses
    std::string password;
    double liveShare = 0.40;
    double movieShare = 0.45; // the rest are series (and, in the playlist, episodes)
};

// A catalogue shaped like a real provider's: realistic field lengths, extra keys the player
// ignores, identifiers and category ids sent sometimes as numbers and sometimes as strings,
// Unicode names. Deterministic for a given seed.
CatalogueData generateCatalogue(const GenerateOptions &options);

// The episodes reply made up for a series id (used when no reply was set for it).
std::string generatedSeriesInfo(std::string_view seriesId);

// Catalogue folder layout (what bench/generate-catalogue writes and --folder reads):
//   <action>.json for each of the six catalogue actions, playlist.m3u,
//   optional series/<series id>.json for get_series_info replies.
void writeCatalogueFolder(const std::filesystem::path &folder, const CatalogueData &data);
CatalogueData readCatalogueFolder(const std::filesystem::path &folder); // throws std::runtime_error

// One request as received.
struct RecordedRequest
{
    std::string method;
    std::string rawPath;  // the path as sent, still percent-encoded
    std::string path;     // the path percent-decoded ('+' stays '+')
    std::string rawQuery; // the text after '?', as sent (empty when none)
    TextPairs query;      // decoded query items in the order sent; '+' decodes to a space
    TextPairs headers;    // as received, in header-name order
    std::string body;

    // The first value of a query item, or nothing.
    std::optional<std::string> queryValue(std::string_view name) const;
    // The first value of a header (name compared case-insensitively), or nothing.
    std::optional<std::string> header(std::string_view name) const;
};

// A fixed reply for one path (any method).
struct Reply
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    TextPairs headers; // further response headers, such as Location for a redirect
};

// Misbehaviour for the requests that match a path or an Xtream action. Fields combine: the delay
// comes first, then the reply is replaced or altered as set below.
struct Fault
{
    // Wait this long before answering (stop() cuts the wait short).
    std::chrono::milliseconds delay{0};
    // Answer with this status and `body` (empty unless given) instead of the normal reply.
    std::optional<int> status;
    std::optional<std::string> body;
    std::string contentType = "application/json";
    // Announce the full length, send half of the body, then close the connection.
    bool dropMidBody = false;
    // Answer 200 with a body of exactly this many bytes, produced while it is sent and never
    // held in memory: "[", spaces, "]" (valid JSON, an empty array) — see kCatalogueLimit.
    std::optional<std::uint64_t> largeBody;
    // Send the body with chunked transfer encoding (no Content-Length).
    bool chunked = false;
    // Append the line "#\xC3(" to the body: bytes that are not UTF-8 (an M3U comment that a
    // lenient decoder would silently skip; in a JSON reply it also breaks the JSON).
    bool invalidUtf8 = false;
    // Answer 200 with an HTML page instead of the body.
    bool notJson = false;
    // How many more matching requests misbehave; negative means all of them.
    int times = -1;
};

// The player's largest accepted reply body (128 MiB): a Fault with largeBody = kCatalogueLimit + 1
// is one byte over it.
inline constexpr std::uint64_t kCatalogueLimit = 134'217'728;

// One account the portal hands out.
struct PortalAccount
{
    std::string idJson = "1";     // raw JSON value: 17, "\"17\"", true …
    std::string userType = "xui"; // "xui", "playlist" or anything else
    std::string dnsBase;
    std::string userName;
    std::string userPass;
};

// The portal's reply body {"accounts":[…]} for these accounts.
std::string portalAccountsJson(const std::vector<PortalAccount> &accounts);

class SampleService
{
public:
    SampleService();
    ~SampleService(); // stops the service
    SampleService(const SampleService &) = delete;
    SampleService &operator=(const SampleService &) = delete;

    // Binds 127.0.0.1 only (port 0: any free port) and serves on its own threads. Returns the
    // port; throws std::runtime_error when the port cannot be bound.
    std::uint16_t start(std::uint16_t port = 0);
    // Stops serving and waits for its threads. Safe to call twice.
    void stop();
    std::uint16_t port() const;
    // "http://127.0.0.1:PORT"
    std::string baseUrl() const;
    // The portal base address to configure in the player: baseUrl() + "/api-player/v1/".
    std::string portalBase() const;

    // Everything below may be called before or after start(), from any thread.

    // --- Xtream interface: <prefix>/player_api.php ------------------------------------------
    // The path prefix the interface and the stream paths live under ("" or like "/panel").
    void setPathPrefix(std::string prefix);
    // The one account the service knows. authJson and statusJson are raw JSON values for
    // user_info's "auth" and "status" (an empty text leaves the key out). Requests with other
    // credentials get {"user_info":{"auth":0}} on the account check and 401 on every action.
    void setXtreamAccount(std::string username, std::string password, std::string authJson = "1",
                          std::string statusJson = "\"Active\"");
    // Replaces the whole account-check reply body (nothing: back to the one built from the account).
    void setAccountReply(std::optional<std::string> body);
    // The six catalogue actions, get_series_info and the playlist (served at "/playlist.m3u").
    void setCatalogue(CatalogueData data);
    // One action's reply body (overrides the catalogue's).
    void setActionReply(std::string action, std::string body);
    // One series' get_series_info reply body.
    void setSeriesInfo(std::string seriesId, std::string body);

    // --- M3U -----------------------------------------------------------------------------------
    // Serves text at an exact path (such as "/list.m3u"); "{{base}}" is replaced as above.
    void setPlaylist(std::string path, std::string text);

    // --- Portal: POST /api-player/v1/media-accounts --------------------------------------------
    // Requests must carry "Authorization: Bearer <token>"; until a token is set the portal
    // answers 404. A wrong or missing token gets 401 {"error":"Invalid portal token."}.
    void setPortalToken(std::string token);
    // The reply for a code (mode "code") or a device id (mode "device"). Unknown ones get 200
    // {"accounts":[]}; a body that is not the lookup object gets 400 {"error":"…"}.
    void setPortalReply(std::string codeOrDeviceId, int status, std::string body);

    // --- Media files ------------------------------------------------------------------------
    // Serves a file at an exact path, with HTTP Range support.
    void addMediaFile(std::string urlPath, std::filesystem::path file);
    // The file served for every stream path <prefix>/{live,movie,series}/USER/PASS/ID.EXT with the
    // account's credentials (wrong credentials: 401; no file set: 404).
    void setStreamFile(std::filesystem::path file);
    // The file for one stream: kind is "live", "movie" or "series", name is "ID.EXT".
    void addStreamFile(std::string kind, std::string name, std::filesystem::path file);

    // --- Any other fixed reply ----------------------------------------------------------------
    void setReply(std::string path, Reply reply);

    // --- Faults -------------------------------------------------------------------------------
    // For requests whose decoded path is exactly `path`.
    void setFault(std::string path, Fault fault);
    // For player_api.php requests with this action ("" is the account check).
    void setActionFault(std::string action, Fault fault);
    void clearFaults();

    // --- Request log --------------------------------------------------------------------------
    std::vector<RecordedRequest> requests() const;
    void clearRequests();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace talvo::sample
