// SPDX-License-Identifier: GPL-3.0-or-later
// Catalogues shaped like a real provider's, their folder form and the portal's reply.
#include "sample_service.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <httplib.h>
#include <random>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sstream>
#include <stdexcept>

namespace talvo::sample {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// A portable sequence: std::mt19937 is specified exactly, its distributions are not.
class Random
{
public:
    explicit Random(std::uint32_t seed) : m_engine(seed) {}
    std::uint32_t next() { return m_engine(); }
    // Reduces a 32-bit draw modulo n, so below(3) gives 0, 1 or 2. An n of 0 returns 0 instead of
    // dividing by zero.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : next() % n; }
    // Compares a draw in 0..999 against percent × 10, so chance(5) is true for 50 of the 1000
    // outcomes, 5% of calls. Any percent of 100 or more is always true.
    bool chance(unsigned percent) { return below(1000) < percent * 10; }
    // The same test at a finer grain: perMille(3) is true only for draws 0, 1 and 2, 0.3% of
    // calls.
    bool perMille(unsigned perMille) { return below(1000) < perMille; }
    template <std::size_t N>
    const char *pick(const std::array<const char *, N> &items)
    {
        // N is fixed by the array type, so the index is always in range. Each pick consumes
        // exactly one draw from the engine.
        return items[below(N)];
    }

private:
    // The only state. Every helper below draws from it in turn, so adding, removing or reordering
    // a single draw shifts every later value produced for the same seed.
    std::mt19937 m_engine;
};

constexpr std::array<const char *, 14> kCountries = {"UK", "US", "FR", "DE", "ES", "IT", "AR",
                                                     "TR", "NL", "PT", "PL", "IN", "CA", "BE"};
constexpr std::array<const char *, 12> kLiveGenres = {"Entertainment", "News",      "Sports",   "Kids",
                                                      "Documentary",   "Music",     "General",  "Regional",
                                                      "Lifestyle",     "Religious", "Business", "Cinema HD"};
constexpr std::array<const char *, 12> kFilmGenres = {"Action",   "Comedy",    "Drama",       "Horror",
                                                      "Thriller", "Animation", "Family",      "Sci-Fi",
                                                      "Romance",  "Crime",     "Documentary", "Adventure"};
constexpr std::array<const char *, 8> kSeriesGenres = {"Drama", "Crime",   "Comedy",     "Reality",
                                                       "Anime", "Mystery", "Historical", "Kids"};
// Includes accented and Greek words so that channel names carry non-ASCII text. slug() drops those
// bytes, so a name made only of them falls back to its default.
constexpr std::array<const char *, 24> kChannelWords = {
    "One",       "Two",    "Prime",  "Max",  "Plus",   "Premier", "Arena",    "Cinema",
    "Family",    "Junior", "Action", "Gold", "Nova",   "Atlas",   "Stars",    "Classic",
    "Discovery", "World",  "Info",   "Live", "Select", "Extra",   "Première", "Ελληνικά"};
constexpr std::array<const char *, 5> kQualities = {"HD", "FHD", "4K", "SD", "HEVC"};
constexpr std::array<const char *, 28> kTitleWords = {
    "Long",   "Road",    "Home",     "Silent", "River",   "Last",   "Summer", "Broken", "Crown",  "Night",
    "City",   "Shadow",  "Garden",   "Winter", "Promise", "Hidden", "Empire", "Storm",  "Little", "Secret",
    "Island", "Château", "Señorita", "Ночь",   "Küste",   "North",  "Fire",   "Glass"};
constexpr std::array<const char *, 6> kArabicTitles = {"الطريق الطويل", "ليلة القدر", "بيت العائلة",
                                                       "الحارة",        "باب الحارة", "رحلة"};
constexpr std::array<const char *, 10> kPlotWords = {
    "a family",        "the detective", "an old friend", "the city",         "a secret",
    "the last summer", "a stranger",    "the border",    "an unlikely team", "the past"};
constexpr std::array<const char *, 12> kPeople = {
    "Anna Keller",   "Marco Rossi", "Leila Haddad", "John Carter", "Sofia Martín", "Yusuf Demir",
    "Émile Laurent", "Hana Sato",   "Olga Petrova", "Tom Baker",   "Nadia Aziz",   "Piet de Vries"};
// Repeats weight the pick: mp4 comes up 3 times in 6, mkv 2 in 6 and avi 1 in 6.
constexpr std::array<const char *, 6> kFilmExtensions = {"mkv", "mp4", "mp4", "mkv", "avi", "mp4"};

std::string randomToken(Random &random, std::size_t length)
{
    // sizeof includes the terminating NUL, so the caller subtracts 1 and the NUL is never chosen;
    // 62 characters remain.
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text(length, 'a');
    for (char &c : text)
        c = kAlphabet[random.below(sizeof kAlphabet - 1)];
    return text;
}

// Keeps ASCII letters and digits in lower case and collapses each run of other bytes into one
// hyphen, never a leading one. For example, "UK: Nova Max HD" becomes "uk-nova-max-hd".
std::string slug(std::string_view name)
{
    std::string text;
    for (unsigned char c : name) {
        if (std::isalnum(c))
            text += char(std::tolower(c));
        else if (!text.empty() && text.back() != '-')
            text += '-';
    }
    // Only one trailing hyphen can remain after the collapsing, for example from a name that ends
    // in "HD!".
    while (!text.empty() && text.back() == '-')
        text.pop_back();
    // Gives "channel" when nothing survives, for example for a name that is only "Ελληνικά" under
    // the default C locale.
    return text.empty() ? std::string("channel") : text;
}

// Joins `words` picks with single spaces; a count of 0 yields an empty string.
std::string title(Random &random, std::size_t words)
{
    std::string text;
    for (std::size_t i = 0; i < words; ++i) {
        if (i)
            text += ' ';
        text += random.pick(kTitleWords);
    }
    return text;
}

std::string plot(Random &random)
{
    // Seven picks in all across the three statements build one fixed sentence shape. Every call
    // therefore advances the engine by the same number of draws.
    std::string text = "When " + std::string(random.pick(kPlotWords)) + " meets " + random.pick(kPlotWords);
    text += ", nothing stays the same: " + std::string(random.pick(kPlotWords)) + " must face " +
            random.pick(kPlotWords) + " before " + random.pick(kPlotWords) + " is lost for good. ";
    text += "A story about " + std::string(random.pick(kPlotWords)) + " and " + random.pick(kPlotWords) + '.';
    return text;
}

void key(Writer &w, const char *name)
{
    w.Key(name);
}
// Passes the length explicitly, because a string_view's data need not end in a NUL.
void text(Writer &w, const char *name, std::string_view value)
{
    w.Key(name);
    w.String(value.data(), rapidjson::SizeType(value.size()));
}

// An identifier sent the way providers do: mostly a number, sometimes its text.
void idValue(Writer &w, std::uint64_t id, bool asText)
{
    // The text form is the decimal string, so 42 is sent as "42" rather than 42.
    if (asText) {
        const std::string s = std::to_string(id);
        w.String(s.data(), rapidjson::SizeType(s.size()));
    } else {
        w.Uint64(id);
    }
}

// The same name is written as category_name in the JSON and as the group-title of every playlist
// entry in that category.
struct Category
{
    std::uint64_t id;
    std::string name;
};

// Links a kind to the two action keys under which generateCatalogue stores its category list and
// its stream list in data.actions.
struct Section
{
    const char *kind; // "live", "movie", "series"
    const char *categoriesAction;
    const char *streamsAction;
    std::vector<Category> categories;
};

// Ids run consecutively from firstId. Indexes 5, 22, 39, 56 and so on take a fixed Arabic-script
// name, so those names repeat. From index 40 onwards a number is appended to each name: index 45
// gets " 2" (45/40+1) and index 80 gets " 3". Randomly picked names can still coincide with each
// other.
std::vector<Category> makeCategories(Random &random, std::size_t count, std::uint64_t firstId,
                                     const char *kind)
{
    std::vector<Category> list;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name;
        if (std::string_view(kind) == "live")
            name = std::string(random.pick(kCountries)) + " | " + random.pick(kLiveGenres);
        else if (std::string_view(kind) == "movie")
            name = std::string("VOD | ") + random.pick(kCountries) + " " + random.pick(kFilmGenres);
        else
            name = std::string("Series | ") + random.pick(kCountries) + " " + random.pick(kSeriesGenres);
        if (i % 17 == 5)
            name = std::string(kind) == "series"
                       ? "مسلسلات عربية"
                       : (std::string(kind) == "movie" ? "أفلام عربية" : "AR | قنوات");
        list.push_back({firstId + i, name + (i >= 40 ? " " + std::to_string(i / 40 + 1) : "")});
    }
    return list;
}

std::string categoriesJson(Random &random, const std::vector<Category> &categories)
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartArray();
    for (const Category &c : categories) {
        w.StartObject();
        key(w, "category_id");
        // chance(10) is true 10% of the time, so about 90% of category ids are sent as text. Each
        // category consumes one draw here.
        idValue(w, c.id, !random.chance(10));
        text(w, "category_name", c.name);
        key(w, "parent_id");
        // parent_id is always 0.
        w.Uint(0);
        w.EndObject();
    }
    w.EndArray();
    return {buffer.GetString(), buffer.GetSize()};
}

std::string streamPath(const std::string &word, const GenerateOptions &options, const std::string &name)
{
    // Keeps the literal {{base}} placeholder for the service to fill in, as in a hand-written
    // playlist. Username and password are query-encoded so that a space or slash in them stays
    // inside one path segment.
    return "{{base}}/" + word + '/' + httplib::detail::encode_query_param(options.username) + '/' +
           httplib::detail::encode_query_param(options.password) + '/' + name;
}

void extinf(std::string &m3u, const std::string &tvgId, const std::string &name, const std::string &logo,
            const std::string &group)
{
    // Writes one attribute line ending in ",name". The caller appends the URL line that follows
    // it.
    m3u += "#EXTINF:-1 tvg-id=\"" + tvgId + "\" tvg-name=\"" + name + "\" tvg-logo=\"" + logo +
           "\" group-title=\"" + group + "\"," + name + '\n';
}

} // namespace

CatalogueData generateCatalogue(const GenerateOptions &options)
{
    Random random(options.seed);
    // Counts are truncated. The movie count is capped so that live plus movie never exceeds
    // entries, and series takes the rest. For example, 10000 entries with shares 0.6 and 0.3 give
    // 6000, 3000 and 1000.
    const std::size_t liveCount = std::size_t(double(options.entries) * options.liveShare);
    const std::size_t movieCount =
        std::min(options.entries - liveCount, std::size_t(double(options.entries) * options.movieShare));
    const std::size_t seriesCount = options.entries - liveCount - movieCount;
    const auto categoryCount = [](std::size_t entries) {
        // One category per 700 entries, kept between 3 and 320. The example above gives 8, 4 and 3
        // categories (1000/700 is 1, raised to 3). The minimum of 3 keeps the category pick in the
        // loop from drawing from an empty list.
        return std::clamp<std::size_t>(entries / 700, 3, 320);
    };

    // All three category lists are drawn before any stream. Their ids start at 1, 1001 and 2001,
    // so with at most 320 per section the ranges never overlap.
    std::array<Section, 3> sections = {{
        {"live", "get_live_categories", "get_live_streams",
         makeCategories(random, categoryCount(liveCount), 1, "live")},
        {"movie", "get_vod_categories", "get_vod_streams",
         makeCategories(random, categoryCount(movieCount), 1001, "movie")},
        {"series", "get_series_categories", "get_series",
         makeCategories(random, categoryCount(seriesCount), 2001, "series")},
    }};
    // Indexed in parallel with sections.
    const std::array<std::size_t, 3> counts = {liveCount, movieCount, seriesCount};

    CatalogueData data;
    std::string &m3u = data.playlist;
    m3u.reserve(options.entries * 250);
    // The header's guide URL carries the same {{base}} placeholder as the stream lines.
    m3u += "#EXTM3U x-tvg-url=\"{{base}}/xmltv.php\"\n";
    // nextId is shared by all three sections and grows by 1 to 3 per entry, so stream and series
    // ids are unique across the whole catalogue but have gaps. num runs from 1 to the total number
    // of entries.
    std::uint64_t nextId = 10'000;
    std::uint64_t num = 0;

    for (std::size_t s = 0; s < sections.size(); ++s) {
        Section &section = sections[s];
        const std::string kind = section.kind;
        // Category JSON is generated before the streams of the same section. This keeps the draw
        // order fixed for a given seed.
        data.actions[section.categoriesAction] = categoriesJson(random, section.categories);

        rapidjson::StringBuffer buffer;
        // Only a capacity guess: series objects carry more fields, so they get twice the per-entry
        // estimate.
        buffer.Reserve(counts[s] * (kind == "series" ? 760 : 380));
        Writer w(buffer);
        w.StartArray();
        for (std::size_t i = 0; i < counts[s]; ++i) {
            const Category &category = section.categories[random.below(section.categories.size())];
            const std::uint64_t id = nextId;
            nextId += 1 + random.below(3);
            // About 5% of ids are sent as text. The flag is drawn for every kind before the
            // kind-specific draws.
            const bool idAsText = random.chance(5);
            // A decimal string in the range 1,600,000,000 to 1,719,999,999, reused as "added" or
            // "last_modified".
            const std::string added = std::to_string(1'600'000'000 + random.below(120'000'000));
            std::string name;
            std::string image;
            w.StartObject();
            key(w, "num");
            w.Uint64(++num);

            if (kind == "live") {
                const char *country = random.pick(kCountries);
                name = std::string(country) + ": " + random.pick(kChannelWords) + ' ' +
                       random.pick(kChannelWords) + ' ' + random.pick(kQualities);
                // Artwork points at the discard port of this machine: no request leaves it, and the
                // player shows its fallback symbols, as for any artwork that fails.
                image = "http://127.0.0.1:9/logos/" + slug(name) + '-' + std::to_string(id) + ".png";
                // For example, "uk-nova-max-hd.uk". The same id goes into epg_channel_id and into
                // the playlist's tvg-id.
                const std::string tvgId = slug(name) + '.' + slug(country);
                text(w, "name", name);
                text(w, "stream_type", "live");
                key(w, "stream_id");
                idValue(w, id, idAsText);
                // In 3 of 1000 channels the icon is JSON null. Clearing image also leaves tvg-logo
                // empty in the playlist line.
                if (random.perMille(3)) {
                    key(w, "stream_icon");
                    w.Null();
                    image.clear();
                } else {
                    text(w, "stream_icon", image);
                }
                text(w, "epg_channel_id", tvgId);
                text(w, "added", added);
                text(w, "is_adult", "0");
                key(w, "category_id");
                // Text unless chance(8) hits, so about 92% are text. category_ids is always a
                // numeric array, so the two fields can differ in type for the same entry.
                idValue(w, category.id, !random.chance(8));
                key(w, "category_ids");
                w.StartArray();
                w.Uint64(category.id);
                w.EndArray();
                text(w, "custom_sid", "");
                key(w, "tv_archive");
                // tv_archive and its duration come from separate draws, so an entry can have the
                // flag without a duration, or a duration without the flag.
                w.Uint(random.chance(10) ? 1 : 0);
                text(w, "direct_source", "");
                key(w, "tv_archive_duration");
                w.Uint(random.chance(10) ? 7 : 0);
                w.EndObject();
                extinf(m3u, tvgId, name, image, category.name);
                m3u += streamPath("live", options, std::to_string(id) + ".ts") + '\n';
            } else if (kind == "movie") {
                const std::string year = std::to_string(1975 + random.below(50));
                // Years run from 1975 to 2024. About 4% of films get an Arabic-script title; the
                // rest get "The" plus two or three title words.
                name = random.chance(4) ? std::string(random.pick(kArabicTitles)) + " (" + year + ')'
                                        : "The " + title(random, 2 + random.below(2)) + " (" + year + ')';
                image = "http://127.0.0.1:9/t/p/w500/" + randomToken(random, 27) + ".jpg";
                const char *ext = random.pick(kFilmExtensions);
                // Ranges from 10 to 99 and is written as one decimal place: 73 becomes "7.3", with
                // rating_5based 3.65.
                const unsigned rating = unsigned(random.below(90)) + 10;
                // In 1 of 1000 films the JSON name is the id as a number, while the playlist still
                // gets the text name.
                if (random.perMille(1)) {
                    key(w, "name");
                    w.Uint64(id); // a provider that sends a bare number as the title
                } else {
                    text(w, "name", name);
                }
                text(w, "stream_type", "movie");
                key(w, "stream_id");
                idValue(w, id, idAsText);
                text(w, "stream_icon", image);
                text(w, "rating", std::to_string(rating / 10) + '.' + std::to_string(rating % 10));
                key(w, "rating_5based");
                w.Double(double(rating) / 20.0);
                text(w, "added", added);
                text(w, "is_adult", "0");
                key(w, "category_id");
                idValue(w, category.id, !random.chance(8));
                key(w, "category_ids");
                w.StartArray();
                w.Uint64(category.id);
                w.EndArray();
                text(w, "container_extension", ext);
                text(w, "custom_sid", "");
                text(w, "direct_source", "");
                w.EndObject();
                // Films carry an empty tvg-id. Their URL uses the drawn container extension, so
                // the JSON and the playlist agree on it.
                extinf(m3u, "", name, image, category.name);
                m3u += streamPath("movie", options, std::to_string(id) + '.' + ext) + '\n';
            } else {
                // Years run from 1990 to 2024; about 6% of series get an Arabic-script title.
                const std::string year = std::to_string(1990 + random.below(35));
                name = random.chance(6) ? std::string(random.pick(kArabicTitles))
                                        : title(random, 1 + random.below(3));
                image = "http://127.0.0.1:9/t/p/w500/" + randomToken(random, 27) + ".jpg";
                text(w, "name", name);
                key(w, "series_id");
                idValue(w, id, idAsText);
                text(w, "cover", image);
                text(w, "plot", plot(random));
                text(w, "cast",
                     std::string(random.pick(kPeople)) + ", " + random.pick(kPeople) + ", " +
                         random.pick(kPeople) + ", " + random.pick(kPeople));
                text(w, "director", random.pick(kPeople));
                text(w, "genre",
                     std::string(random.pick(kSeriesGenres)) + " / " + random.pick(kSeriesGenres));
                // Builds a date with month 01 to 09 and day 10 to 19, for example "2003-04-17".
                text(w, "releaseDate",
                     year + "-0" + std::to_string(1 + random.below(9)) + "-1" +
                         std::to_string(random.below(10)));
                text(w, "last_modified", added);
                text(w, "rating", std::to_string(1 + random.below(9)));
                key(w, "rating_5based");
                // Drawn independently of "rating" above, giving 0.5 to 4.5 in steps of 0.5.
                w.Double(double(1 + random.below(9)) / 2.0);
                key(w, "backdrop_path");
                w.StartArray();
                const std::string backdrop =
                    "http://127.0.0.1:9/t/p/w1280/" + randomToken(random, 27) + ".jpg";
                w.String(backdrop.data(), rapidjson::SizeType(backdrop.size()));
                w.EndArray();
                text(w, "youtube_trailer", randomToken(random, 11));
                text(w, "episode_run_time", std::to_string(20 + random.below(40)));
                key(w, "category_id");
                idValue(w, category.id, !random.chance(8));
                key(w, "category_ids");
                w.StartArray();
                w.Uint64(category.id);
                w.EndArray();
                w.EndObject();
                // The playlist lists series as their episodes.
                const unsigned season = 1 + unsigned(random.below(4));
                const unsigned episode = 1 + unsigned(random.below(12));
                char code[16];
                std::snprintf(code, sizeof code, " S%02uE%02u", season, episode);
                extinf(m3u, "", name + code, image, category.name);
                m3u += streamPath("series", options, std::to_string(id) + ".mkv") + '\n';
            }
        }
        w.EndArray();
        // Replaces the whole stream list for this action's key.
        data.actions[section.streamsAction] = {buffer.GetString(), buffer.GetSize()};
    }
    return data;
}

std::string generatedSeriesInfo(std::string_view seriesId)
{
    // std::hash on string_view is implementation-defined. The same id therefore gives the same
    // info within one standard library build, truncated to 32 bits for the engine.
    const std::uint32_t seed = std::uint32_t(std::hash<std::string_view>{}(seriesId));
    Random random(seed);
    const std::string name = "Series " + std::string(seriesId);
    const std::string cover = "http://127.0.0.1:9/t/p/w500/" + randomToken(random, 27) + ".jpg";
    // One to four seasons.
    const unsigned seasons = 1 + unsigned(random.below(4));

    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    key(w, "seasons");
    w.StartArray();
    std::vector<unsigned> episodeCounts;
    for (unsigned s = 1; s <= seasons; ++s) {
        // Three to ten episodes per season, kept so that the episodes map below matches the counts
        // announced in "seasons".
        episodeCounts.push_back(3 + unsigned(random.below(8)));
        w.StartObject();
        key(w, "season_number");
        w.Uint(s);
        text(w, "name", "Season " + std::to_string(s));
        text(w, "episode_count", std::to_string(episodeCounts.back()));
        text(w, "cover", cover);
        w.EndObject();
    }
    w.EndArray();
    key(w, "info");
    w.StartObject();
    text(w, "name", name);
    text(w, "cover", cover);
    text(w, "plot", plot(random));
    w.EndObject();
    key(w, "episodes");
    w.StartObject();
    // Each series gets a block of 64 ids, more than the 40 episodes it can have. For example, seed
    // 123456 starts the block at 500000 + 23456 × 64 = 2001184, and its first episode id is
    // 2001185. Two series whose seeds share the same value modulo 100000 share a block.
    std::uint64_t episodeId = 500'000 + (seed % 100'000) * 64;
    for (unsigned s = 1; s <= seasons; ++s) {
        const std::string seasonKey = std::to_string(s);
        // Season keys are the strings "1", "2" and so on, in ascending order.
        w.Key(seasonKey.c_str());
        w.StartArray();
        for (unsigned e = 1; e <= episodeCounts[s - 1]; ++e) {
            char code[16];
            std::snprintf(code, sizeof code, "S%02uE%02u", s, e);
            w.StartObject();
            key(w, "id");
            // Episode ids are always sent as text.
            idValue(w, ++episodeId, true);
            key(w, "episode_num");
            w.Uint(e);
            text(w, "title", name + " - " + code + " - " + title(random, 2));
            // About 20% of episodes are mp4 and the rest mkv.
            text(w, "container_extension", random.chance(20) ? "mp4" : "mkv");
            key(w, "info");
            w.StartObject();
            key(w, "duration_secs");
            w.Uint(1200 + unsigned(random.below(2400)));
            text(w, "movie_image", "http://127.0.0.1:9/t/p/w300/" + randomToken(random, 27) + ".jpg");
            w.EndObject();
            text(w, "custom_sid", "");
            key(w, "season");
            w.Uint(s);
            text(w, "direct_source", "");
            w.EndObject();
        }
        w.EndArray();
    }
    w.EndObject();
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

namespace {

void writeFile(const std::filesystem::path &path, const std::string &content)
{
    // Binary mode keeps the bytes unchanged, and trunc replaces any earlier file. The stream state
    // is checked after the write, so a failure to open or to write throws with the path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), std::streamsize(content.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream content;
    // Streams the whole file in one go, bytes unchanged.
    content << in.rdbuf();
    return std::move(content).str();
}

// readCatalogueFolder looks only for these six names; any other .json in the folder is ignored.
constexpr std::array<const char *, 6> kActions = {"get_live_categories",   "get_live_streams",
                                                  "get_vod_categories",    "get_vod_streams",
                                                  "get_series_categories", "get_series"};

} // namespace

// Writes one "<action>.json" per key, named from the key itself, and always writes playlist.m3u,
// even when it is empty. A "series" subfolder with "<id>.json" files is created only when there is
// series info.
void writeCatalogueFolder(const std::filesystem::path &folder, const CatalogueData &data)
{
    std::filesystem::create_directories(folder);
    for (const auto &[action, body] : data.actions)
        writeFile(folder / (action + ".json"), body);
    writeFile(folder / "playlist.m3u", data.playlist);
    if (!data.seriesInfo.empty()) {
        std::filesystem::create_directories(folder / "series");
        for (const auto &[id, body] : data.seriesInfo)
            writeFile(folder / "series" / (id + ".json"), body);
    }
}

CatalogueData readCatalogueFolder(const std::filesystem::path &folder)
{
    if (!std::filesystem::is_directory(folder))
        throw std::runtime_error("not a folder: " + folder.string());
    CatalogueData data;
    for (const char *action : kActions) {
        const auto path = folder / (std::string(action) + ".json");
        if (std::filesystem::exists(path))
            data.actions[action] = readFile(path);
    }
    if (std::filesystem::exists(folder / "playlist.m3u"))
        data.playlist = readFile(folder / "playlist.m3u");
    if (std::filesystem::is_directory(folder / "series")) {
        for (const auto &entry : std::filesystem::directory_iterator(folder / "series")) {
            if (entry.path().extension() == ".json")
                data.seriesInfo[entry.path().stem().string()] = readFile(entry.path());
        }
    }
    return data;
}

std::string portalAccountsJson(const std::vector<PortalAccount> &accounts)
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    key(w, "accounts");
    w.StartArray();
    for (const PortalAccount &account : accounts) {
        w.StartObject();
        key(w, "id");
        // idJson is inserted as raw JSON text. "7" is therefore written as the number 7, while
        // "\"42\"" becomes the string "42", so callers choose the id's JSON type.
        w.RawValue(account.idJson.data(), account.idJson.size(), rapidjson::kStringType);
        text(w, "user_type", account.userType);
        text(w, "dns_base", account.dnsBase);
        text(w, "user_name", account.userName);
        text(w, "user_pass", account.userPass);
        // Every account gets the same fixed label.
        text(w, "label", "Assigned by the administrator");
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

} // namespace talvo::sample
