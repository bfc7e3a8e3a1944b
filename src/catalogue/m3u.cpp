// SPDX-License-Identifier: GPL-3.0-or-later
// The M3U reader: one pass over the playlist's lines with one pending entry as its only state.
#include "catalogue/catalogue.h"
#include "catalogue/m3u_reader.h"
#include "catalogue/memory.h"
#include "model/errors.h"

#include <QHash>
#include <QRegularExpression>

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talvo {

namespace m3u {

namespace {

const QRegularExpression &attributePattern()
{
    static const QRegularExpression pattern(QString::fromUtf16(uR"re(([\w-]+)\s*=\s*(?:"([^"]*)"|'([^']*)'))re"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &seriesPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(u"\\b(series|episodes?|seasons?|tv[ -]?shows?)\\b|مسلسلات"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &filmPattern()
{
    static const QRegularExpression pattern(QStringLiteral(u"\\b(movies?|vod|films?)\\b|أفلام|افلام"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

constexpr QStringView kExtinf = u"#EXTINF:";
constexpr QStringView kExtgrp = u"#EXTGRP:";
constexpr QStringView kHttpOption = u"#EXTVLCOPT:http-";
constexpr QStringView kHttp = u"http://";
constexpr QStringView kHttps = u"https://";

// The first of up to three characters at or after `from`, or `end`.
const char16_t *findAny(const char16_t *from, const char16_t *end, char16_t a, char16_t b, char16_t c)
{
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(short(a));
    const __m128i vb = _mm_set1_epi16(short(b));
    const __m128i vc = _mm_set1_epi16(short(c));
    while (end - from >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)), _mm_cmpeq_epi16(v, vc));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return from + __builtin_ctz(unsigned(mask)) / 2;
        from += 8;
    }
#endif
    while (from < end && *from != a && *from != b && *from != c)
        ++from;
    return from;
}

const char16_t *findOne(const char16_t *from, const char16_t *end, char16_t a)
{
    return findAny(from, end, a, a, a);
}

constexpr char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Compares with a lower-case ASCII word, ignoring the case of ASCII letters.
bool equalsAsciiFolded(QStringView text, QStringView lowerWord)
{
    if (text.size() != lowerWord.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (asciiLower(text[i].unicode()) != lowerWord[i].unicode())
            return false;
    }
    return true;
}

void store(Attributes &out, QStringView lowerName, QStringView value)
{
    if (lowerName == u"tvg-name")
        out.tvgName = value;
    else if (lowerName == u"group-title")
        out.groupTitle = value;
    else if (lowerName == u"tvg-logo")
        out.tvgLogo = value;
}

// For characters below 0x80 the pattern's classes are plain ASCII: \w is letters, digits and
// "_"; \s is tab, the four breaks LF VT FF CR, and space.
constexpr bool isNameChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
        c == u'-';
}

constexpr bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= 0x09 && c <= 0x0D);
}

} // namespace

Attributes attributesByPattern(QStringView part)
{
    Attributes out;
    QRegularExpressionMatchIterator matches = attributePattern().globalMatch(part);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString name = match.capturedView(1).toString().toLower();
        store(out, name, match.capturedStart(2) >= 0 ? match.capturedView(2) : match.capturedView(3));
    }
    return out;
}

// Walks the text the way the pattern's leftmost-first search does. At a position that starts a
// run of name characters the match is decided without backtracking: the run is taken whole
// (a shorter run would leave a name character where a space or "=" is needed), then spaces,
// "=", spaces, a quote and everything up to the same quote again. When that fails, every later
// start inside the same run reaches the same end of run and fails the same way, so the search
// goes on after the run.
std::optional<Attributes> attributesByScan(QStringView part)
{
    Attributes out;
    const char16_t *s = part.utf16();
    const qsizetype n = part.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = s[i];
        if (c >= 0x80)
            return std::nullopt;
        if (!isNameChar(c)) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && isNameChar(s[j]))
            ++j;
        qsizetype k = j;
        while (k < n && isAsciiSpace(s[k]))
            ++k;
        if (k < n && s[k] >= 0x80)
            return std::nullopt; // a letter that lengthens the run, or a Unicode space
        if (k == n || s[k] != u'=') {
            i = j;
            continue;
        }
        qsizetype m = k + 1;
        while (m < n && isAsciiSpace(s[m]))
            ++m;
        if (m < n && s[m] >= 0x80)
            return std::nullopt;
        if (m == n || (s[m] != u'"' && s[m] != u'\'')) {
            i = j;
            continue;
        }
        const qsizetype close = findOne(s + m + 1, s + n, s[m]) - s;
        if (close == n) {
            i = j;
            continue;
        }
        const QStringView name = part.sliced(i, j - i);
        const QStringView value = part.sliced(m + 1, close - m - 1);
        if (equalsAsciiFolded(name, u"tvg-name"))
            out.tvgName = value;
        else if (equalsAsciiFolded(name, u"group-title"))
            out.groupTitle = value;
        else if (equalsAsciiFolded(name, u"tvg-logo"))
            out.tvgLogo = value;
        i = close + 1;
    }
    return out;
}

Attributes attributes(QStringView part)
{
    if (std::optional<Attributes> scanned = attributesByScan(part))
        return *scanned;
    return attributesByPattern(part);
}

namespace {

// The scheme as written at the start of a reference ("HTTP" stays "HTTP"), or nothing for a
// reference without one.
std::optional<QStringView> writtenScheme(QStringView line)
{
    if (line.isEmpty() || !((line[0] >= u'a' && line[0] <= u'z') || (line[0] >= u'A' && line[0] <= u'Z')))
        return std::nullopt;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const char16_t c = line[i].unicode();
        if (c == u':')
            return line.first(i);
        const bool schemeChar = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
            c == u'+' || c == u'-' || c == u'.';
        if (!schemeChar)
            return std::nullopt;
    }
    return std::nullopt;
}

// Characters QUrl keeps as they are in every part after the host: unreserved, sub-delims,
// ":", "@" and "/".
struct PlainChars
{
    bool table[128] = {};
    constexpr PlainChars()
    {
        for (char16_t c = u'a'; c <= u'z'; ++c)
            table[c] = true;
        for (char16_t c = u'A'; c <= u'Z'; ++c)
            table[c] = true;
        for (char16_t c = u'0'; c <= u'9'; ++c)
            table[c] = true;
        for (char16_t c : u"-._~!$&'()*+,;=:@/")
            if (c != 0)
                table[c] = true;
    }
};
constexpr PlainChars kPlainChars;

constexpr bool isPlainChar(char16_t c)
{
    return c < 128 && kPlainChars.table[c];
}

bool isDecimalOctet(QStringView label)
{
    if (label.isEmpty() || label.size() > 3 || (label.size() > 1 && label[0] == u'0'))
        return false;
    int value = 0;
    for (QChar c : label) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= 255;
}

} // namespace

bool isPlainAddress(QStringView line, qsizetype &pathBegin, qsizetype &pathEnd)
{
    const char16_t *s = line.utf16();
    const qsizetype n = line.size();
    qsizetype i;
    if (line.startsWith(kHttp))
        i = kHttp.size();
    else if (line.startsWith(kHttps))
        i = kHttps.size();
    else
        return false;

    // Host: lower-case labels of letters, digits, "-" and "_" (QUrl lower-cases hosts and
    // rewrites numeric ones, so only names and canonical dotted quads qualify).
    const qsizetype hostBegin = i;
    qsizetype labelBegin = i;
    int labels = 0;
    QStringView lastLabel;
    bool dottedQuad = true;
    for (;; ++i) {
        const char16_t c = i < n ? s[i] : u'/';
        if (c == u'.' || c == u':' || c == u'/' || c == u'?' || c == u'#') {
            const QStringView label = line.sliced(labelBegin, i - labelBegin);
            if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
                return false;
            ++labels;
            dottedQuad = dottedQuad && isDecimalOctet(label);
            lastLabel = label;
            if (c != u'.')
                break;
            labelBegin = i + 1;
            continue;
        }
        const bool labelChar = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        if (!labelChar || (c == u'-' && s[i - 1] == u'-'))
            return false;
    }
    if (i - hostBegin > 253)
        return false;
    const char16_t first = lastLabel.front().unicode();
    const bool named = (first >= u'a' && first <= u'z') || first == u'_';
    if (!named && !(dottedQuad && labels == 4))
        return false;

    // Port: 1 to 65535, written without leading zeros.
    if (i < n && s[i] == u':') {
        qsizetype j = i + 1;
        int port = 0;
        while (j < n && s[j] >= u'0' && s[j] <= u'9' && j - i <= 5) {
            port = port * 10 + (s[j] - u'0');
            ++j;
        }
        if (j == i + 1 || s[i + 1] == u'0' || port > 65535)
            return false;
        i = j;
    }
    if (i < n && s[i] != u'/' && s[i] != u'?' && s[i] != u'#')
        return false;

    // Path, without "." or ".." segments (resolution would remove them).
    pathBegin = i;
    qsizetype segmentBegin = i + 1;
    for (;; ++i) {
        const char16_t c = i < n ? s[i] : u'?';
        if (c == u'/' || c == u'?' || c == u'#') {
            if (i > pathBegin) {
                const QStringView segment = line.sliced(segmentBegin, i - segmentBegin);
                if (segment == u"." || segment == u"..")
                    return false;
            }
            if (c != u'/')
                break;
            segmentBegin = i + 1;
            continue;
        }
        if (!isPlainChar(c))
            return false;
    }
    pathEnd = i;

    // Query and fragment ("?" allowed in both; a second "#" is not).
    bool inFragment = false;
    for (; i < n; ++i) {
        const char16_t c = s[i];
        if (c == u'#') {
            if (inFragment)
                return false;
            inFragment = true;
        } else if (c != u'?' && !isPlainChar(c)) {
            return false;
        }
    }
    return true;
}

std::optional<StreamAddress> resolveByUrl(QStringView line, const QUrl &base)
{
    const QUrl reference(line.toString(), QUrl::TolerantMode);
    if (!reference.isValid())
        return std::nullopt;
    const QUrl absolute = base.resolved(reference);
    if (!absolute.isValid())
        return std::nullopt;
    // The scheme must be written exactly "http" or "https": QUrl lower-cases what it parses, so
    // a reference's own scheme is read from the text.
    const std::optional<QStringView> written = writtenScheme(line);
    const QString scheme = written ? written->toString() : absolute.scheme();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    return StreamAddress{absolute.toString(QUrl::FullyEncoded), absolute.path(QUrl::FullyDecoded).toLower()};
}

const char16_t *nextLineBreak(const char16_t *p, const char16_t *end)
{
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi16(0x0A);
    const __m128i three = _mm_set1_epi16(3);
    const __m128i nextLine = _mm_set1_epi16(0x85);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i paragraph = _mm_set1_epi16(0x2029);
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // LF..CR: (c - 0x0A) <= 3 as unsigned; NEL; LS and PS: (c | 1) == 0x2029.
        const __m128i breaks = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, lineFeed), three), zero);
        const __m128i any = _mm_or_si128(
            breaks, _mm_or_si128(_mm_cmpeq_epi16(v, nextLine), _mm_cmpeq_epi16(_mm_or_si128(v, one), paragraph)));
        const int mask = _mm_movemask_epi8(any);
        if (mask != 0)
            return p + __builtin_ctz(unsigned(mask)) / 2;
        p += 8;
    }
#endif
    while (p < end && !isLineBreak(*p))
        ++p;
    return p;
}

} // namespace m3u

namespace {

struct Words
{
    QString live = QStringLiteral("live");
    QString movie = QStringLiteral("movie");
    QString episode = QStringLiteral("episode");
    QString mp4 = QStringLiteral("mp4");
};

const Words &words()
{
    static const Words w;
    return w;
}

constexpr QStringView kOther = u"Other";

struct PathFacts
{
    bool series = false;
    bool live = false;
    bool movie = false;
    bool filmExtension = false;
};

// What the classification reads from a lower-cased path: which of the words "series", "live"
// and "movie" stand between two slashes, and whether the last segment's extension is a film's.
// ASCII letters are compared regardless of case, so a plain address's path (all ASCII) needs no
// lower-cased copy.
PathFacts factsOf(QStringView path)
{
    PathFacts facts;
    qsizetype previousSlash = -1;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] != u'/')
            continue;
        if (previousSlash >= 0) {
            const QStringView segment = path.sliced(previousSlash + 1, i - previousSlash - 1);
            if (segment.size() >= 4 && segment.size() <= 6) {
                if (m3u::equalsAsciiFolded(segment, u"series"))
                    facts.series = true;
                else if (m3u::equalsAsciiFolded(segment, u"live"))
                    facts.live = true;
                else if (m3u::equalsAsciiFolded(segment, u"movie"))
                    facts.movie = true;
            }
        }
        previousSlash = i;
    }
    const QStringView last = path.sliced(previousSlash + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot >= 0) {
        const QStringView extension = last.sliced(dot + 1);
        for (QStringView film : {u"mp4", u"mkv", u"mov", u"m4v", u"avi", u"webm"})
            facts.filmExtension = facts.filmExtension || m3u::equalsAsciiFolded(extension, film);
    }
    return facts;
}

class PlaylistReader
{
public:
    PlaylistReader(const QUrl &base, qsizetype textSize) : m_base(base)
    {
        resetPending();
        // Room for about one entry per 100 characters, so that the list rarely moves while it
        // grows; capacity that is never written costs no memory.
        m_items.reserve(textSize / 100 + 16);
        detail::preferHugePages(m_items.constData(), size_t(m_items.capacity()) * sizeof(Media));
    }

    void readLine(QStringView line)
    {
        line = line.trimmed();
        if (line.isEmpty())
            return;
        if (line.front() == u'#') {
            if (line.startsWith(m3u::kExtinf))
                readExtinf(line);
            else if (line.startsWith(m3u::kExtgrp))
                m_group = line.sliced(m3u::kExtgrp.size());
            else if (line.startsWith(m3u::kHttpOption))
                m_headersRequired = true;
            return;
        }
        readStreamLine(line);
    }

    MediaList take() { return std::move(m_items); }

private:
    struct Group
    {
        QString text;
        bool series = false;
        bool film = false;
    };

    void resetPending()
    {
        m_title = QStringView();
        m_group = kOther;
        m_logo = QStringView();
        m_headersRequired = false;
    }

    void readExtinf(QStringView line)
    {
        // The title starts after the first comma outside quotes; a quote opens until the same
        // quote character closes it.
        qsizetype separator = -1;
        const char16_t *const begin = line.utf16();
        const char16_t *const end = begin + line.size();
        for (const char16_t *at = m3u::findAny(begin, end, u',', u'"', u'\''); at < end;
             at = m3u::findAny(at, end, u',', u'"', u'\'')) {
            if (*at == u',') {
                separator = at - begin;
                break;
            }
            at = m3u::findOne(at + 1, end, *at);
            if (at < end)
                ++at;
        }
        const m3u::Attributes found = m3u::attributes(separator >= 0 ? line.first(separator) : line);
        if (separator >= 0)
            m_title = line.sliced(separator + 1);
        else
            m_title = found.tvgName.value_or(QStringView());
        m_group = found.groupTitle.value_or(kOther);
        m_logo = found.tvgLogo.value_or(QStringView());
    }

    void readStreamLine(QStringView line)
    {
        const qsizetype bar = line.indexOf(u'|');
        const QStringView reference = bar < 0 ? line : line.first(bar);
        QString url;
        PathFacts path;
        qsizetype pathBegin = 0;
        qsizetype pathEnd = 0;
        if (m3u::isPlainAddress(reference, pathBegin, pathEnd)) {
            // Already absolute and written as QUrl would write it: the line is the address.
            url = reference.toString();
            path = factsOf(reference.sliced(pathBegin, pathEnd - pathBegin));
        } else {
            std::optional<m3u::StreamAddress> address = m3u::resolveByUrl(reference, m_base);
            if (!address)
                return; // unparsable, or not http(s): the pending entry waits for the next line
            url = std::move(address->text);
            path = factsOf(address->lowerPath);
        }
        if (m_headersRequired || bar >= 0)
            throw PlayerIssue(QStringLiteral("This Playlist Requires HTTP Headers. Use The Existing Orvik Mobile "
                                             "Player For This Source."));

        const Group &group = groupOf(m_group);
        const Words &w = words();
        const QString *kind = &w.live;
        if (path.series || group.series)
            kind = &w.episode;
        else if (path.live)
            kind = &w.live;
        else if (path.movie || group.film || path.filmExtension)
            kind = &w.movie;

        const qsizetype number = m_items.size();
        Media &media = m_items.emplaceBack();
        media.id = numbered(u"m3u-", number);
        media.name = m_title.isEmpty() ? numbered(u"Media ", number + 1) : m_title.toString();
        media.kind = *kind;
        media.group = group.text;
        media.image = imageOf(m_logo);
        media.url = std::move(url);
        media.ext = w.mp4;
        resetPending();
    }

    static QString numbered(QStringView prefix, qsizetype number)
    {
        char16_t digits[24];
        char16_t *end = digits + 24;
        char16_t *p = end;
        do {
            *--p = char16_t(u'0' + number % 10);
            number /= 10;
        } while (number > 0);
        QString out(prefix.size() + (end - p), Qt::Uninitialized);
        char16_t *o = reinterpret_cast<char16_t *>(out.data());
        std::copy(prefix.utf16(), prefix.utf16() + prefix.size(), o);
        std::copy(p, end, o + prefix.size());
        return out;
    }

    // Group texts repeat: one QString and one classification per distinct text.
    const Group &groupOf(QStringView text)
    {
        if (m_lastGroup >= 0 && m_groupKeys[m_lastGroup] == text)
            return m_groups[m_lastGroup];
        auto it = m_groupIndex.constFind(text);
        if (it == m_groupIndex.constEnd()) {
            Group group;
            group.text = text.toString();
            const QString lower = group.text.toLower();
            group.series = m3u::seriesPattern().match(lower).hasMatch();
            group.film = m3u::filmPattern().match(lower).hasMatch();
            m_groups.push_back(std::move(group));
            m_groupKeys.push_back(text);
            it = m_groupIndex.insert(text, int(m_groups.size() - 1));
        }
        m_lastGroup = it.value();
        return m_groups[m_lastGroup];
    }

    // Neighbouring entries often share their artwork.
    QString imageOf(QStringView logo)
    {
        if (logo.isEmpty())
            return QString();
        if (logo != m_lastLogoText) {
            m_lastLogo = logo.toString();
            m_lastLogoText = logo;
        }
        return m_lastLogo;
    }

    const QUrl &m_base;
    MediaList m_items;

    QStringView m_title;
    QStringView m_group;
    QStringView m_logo;
    bool m_headersRequired = false;

    std::vector<Group> m_groups;
    std::vector<QStringView> m_groupKeys;
    QHash<QStringView, int> m_groupIndex;
    int m_lastGroup = -1;
    QString m_lastLogo;
    QStringView m_lastLogoText;
};

} // namespace

MediaList Catalogue::m3u(const QString &text, const QUrl &base)
{
    const QStringView all(text);
    if (!all.trimmed().startsWith(u"#EXTM3U"))
        throw PlayerIssue(QStringLiteral("This Address Did Not Return M3U."));

    // The address is itself an HLS playlist.
    if (all.contains(u"#EXT-X-")) {
        Media stream;
        stream.id = QStringLiteral("hls");
        stream.name = QStringLiteral("Live Stream");
        stream.kind = words().live;
        stream.group = QStringLiteral("Live");
        stream.image = QString();
        stream.url = base.toString(QUrl::FullyEncoded);
        stream.ext = words().mp4;
        return {stream};
    }

    PlaylistReader reader(base, all.size());
    const char16_t *p = all.utf16();
    const char16_t *const end = p + all.size();
    while (p < end) {
        const char16_t *lineEnd = m3u::nextLineBreak(p, end);
        reader.readLine(QStringView(p, lineEnd));
        p = lineEnd + 1;
    }
    MediaList items = reader.take();
    if (items.isEmpty())
        throw PlayerIssue(QStringLiteral("No Playable Media Found."));
    return items;
}

} // namespace talvo
