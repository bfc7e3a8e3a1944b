// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/transport.h"

#include "catalogue/memory.h"
#include "catalogue/reply_json.h"
#include "model/errors.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace talvo::Transport {

namespace {

std::atomic<qint64> g_timeoutMs{35'000};

const QString &addressSentence()
{
    static const QString text = QStringLiteral("Enter A Complete HTTP Or HTTPS Address.");
    return text;
}

[[noreturn]] void refuseAddress()
{
    throw PlayerIssue(addressSentence());
}

// Longest service error text shown, in user-perceived characters.
constexpr qsizetype kLongestServiceError = 240;

qsizetype userPerceivedLength(const QString &text, qsizetype stopAfter)
{
    // Every user-perceived character takes at least one UTF-16 unit.
    if (text.size() <= stopAfter)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1 && count <= stopAfter)
        ++count;
    return count;
}

// The sentence a service put into the "error" key of a refused reply, when it is one to show:
// a non-empty string of at most 240 user-perceived characters in a top-level JSON object.
std::optional<QString> serviceErrorText(const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(body.constData(), size_t(body.size()), !detail::hasParsePadding(body)).get(root))
        return std::nullopt;
    simdjson::dom::object object;
    if (root.get_object().get(object))
        return std::nullopt;
    std::optional<simdjson::dom::element> error;
    for (const auto field : object) { // a repeated key: the last one counts, as in a dictionary
        if (field.key == "error")
            error = field.value;
    }
    std::string_view utf8;
    if (!error || error->get_string().get(utf8))
        return std::nullopt;
    QString text = detail::toQString(utf8);
    if (text.isEmpty() || userPerceivedLength(text, kLongestServiceError) > kLongestServiceError)
        return std::nullopt;
    return text;
}

// The error QNetworkReply reports for an HTTP status of 400 or more. A reply that finished with
// exactly this error is a complete exchange whose status decides the outcome; any other error
// means the exchange itself failed.
QNetworkReply::NetworkError errorForStatus(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        if (status > 500)
            return QNetworkReply::UnknownServerError;
        if (status >= 400)
            return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

// Undoes a gzip or deflate content coding while the body arrives, never producing more than
// the ceiling plus one byte.
class Inflater
{
public:
    enum class Coding { Gzip, Deflate };
    enum class Result { More, TooLarge, Corrupt };

    explicit Inflater(Coding coding) : m_coding(coding) {}
    ~Inflater()
    {
        if (m_started)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // True when the coded body ended properly, or no coded byte arrived at all.
    bool complete() const { return !m_started || m_ended; }

    Result feed(const char *data, qsizetype size, QByteArray &out)
    {
        if (size <= 0)
            return Result::More;
        if (!m_started && !start(static_cast<unsigned char>(data[0]), size > 1 ? static_cast<unsigned char>(data[1]) : 0))
            return Result::Corrupt;
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_stream.avail_in = uInt(size);
        for (;;) {
            if (m_ended)
                return Result::More; // whatever follows the end of the coded body is left unread
            const qsizetype had = out.size();
            // Room for the next piece, but never past the ceiling plus the one byte that tells.
            const qsizetype left = kMaxBodyBytes + 1 - had;
            const qsizetype room = std::min<qsizetype>(std::max<qsizetype>(out.capacity() - had - kBodyPadding, 0), left);
            if (room < 16 * 1024 && room < left) {
                const qsizetype wanted = std::min<qsizetype>(std::max<qsizetype>(2 * out.capacity(), had + 256 * 1024),
                                                             kMaxBodyBytes + 1);
                out.reserve(wanted + kBodyPadding);
                detail::preferHugePages(out.constData(), size_t(out.capacity()));
                continue;
            }
            out.resize(had + room);
            m_stream.next_out = reinterpret_cast<Bytef *>(out.data() + had);
            m_stream.avail_out = uInt(room);
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            out.resize(had + (room - qsizetype(m_stream.avail_out)));
            if (out.size() > kMaxBodyBytes)
                return Result::TooLarge;
            if (status == Z_STREAM_END) {
                m_ended = true;
                return Result::More;
            }
            if (status == Z_BUF_ERROR)
                return Result::More; // nothing more to do until more input arrives
            if (status != Z_OK)
                return Result::Corrupt;
            if (m_stream.avail_in == 0 && m_stream.avail_out > 0)
                return Result::More; // all input used and nothing held back
        }
    }

private:
    bool start(unsigned char first, unsigned char second)
    {
        int windowBits = 15 + 32; // gzip (or a zlib stream, told apart by its header)
        if (m_coding == Coding::Deflate) {
            // "deflate" is meant as a zlib stream; some servers send it bare.
            const bool zlibHeader = (first & 0x0F) == 8 && ((first << 8) | second) % 31 == 0;
            windowBits = zlibHeader ? 15 : -15;
        }
        m_started = inflateInit2(&m_stream, windowBits) == Z_OK;
        return m_started;
    }

    Coding m_coding;
    z_stream m_stream{};
    bool m_started = false;
    bool m_ended = false;
};

// Collects the body while it arrives, straight into one buffer, and refuses it as soon as it
// is known to exceed the ceiling: memory never holds more than the ceiling plus what the
// network layer has buffered since the last read.
struct BodySink
{
    QByteArray body;
    bool overLimit = false;
    bool undecodable = false;

    static bool isRedirect(QNetworkReply *reply)
    {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 300 && status < 400;
    }

    // The body's content coding, read once from the final reply's head.
    void readCoding(QNetworkReply *reply)
    {
        if (m_codingRead || isRedirect(reply))
            return;
        m_codingRead = true;
        const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (coding == "gzip" || coding == "x-gzip")
            m_inflater = std::make_unique<Inflater>(Inflater::Coding::Gzip);
        else if (coding == "deflate")
            m_inflater = std::make_unique<Inflater>(Inflater::Coding::Deflate);
    }

    // The announced length: reserve it, or refuse a body that will not fit.
    void headersArrived(QNetworkReply *reply)
    {
        readCoding(reply);
        if (overLimit || isRedirect(reply) || m_inflater)
            return; // a coded body's length counts the coded bytes
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (!known || length < 0)
            return;
        if (length > kMaxBodyBytes) {
            refuse(reply);
            return;
        }
        reserve(length);
    }

    void drain(QNetworkReply *reply)
    {
        readCoding(reply);
        while (!overLimit && !undecodable) {
            const qint64 available = reply->bytesAvailable();
            if (available <= 0)
                return;
            if (m_inflater) {
                m_coded.resize(qsizetype(available));
                const qint64 got = reply->read(m_coded.data(), available);
                if (got <= 0)
                    return;
                switch (m_inflater->feed(m_coded.constData(), qsizetype(got), body)) {
                case Inflater::Result::More:
                    break;
                case Inflater::Result::TooLarge:
                    refuse(reply);
                    return;
                case Inflater::Result::Corrupt:
                    undecodable = true;
                    body = QByteArray();
                    return;
                }
                continue;
            }
            const qsizetype had = body.size();
            if (had + available > kMaxBodyBytes) {
                refuse(reply);
                return;
            }
            if (body.capacity() < had + available + kBodyPadding)
                reserve(std::max<qint64>(had + available, std::min<qint64>(2 * body.capacity(), kMaxBodyBytes)));
            body.resize(had + available);
            const qint64 got = reply->read(body.data() + had, available);
            body.resize(had + std::max<qint64>(got, 0));
            if (got <= 0)
                return;
        }
    }

    // After the reply finished: a coded body must have reached its end.
    void finish()
    {
        if (m_inflater && !overLimit && !m_inflater->complete())
            undecodable = true;
        m_coded = QByteArray();
    }

    void reserve(qint64 bytes)
    {
        body.reserve(qsizetype(bytes) + kBodyPadding);
        detail::preferHugePages(body.constData(), size_t(body.capacity()));
    }

    void refuse(QNetworkReply *reply)
    {
        overLimit = true;
        body = QByteArray();
        // Aborting finishes the reply, which resumes the waiting coroutine: leave that to the
        // event loop rather than doing it inside the reply's own signal.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

private:
    bool m_codingRead = false;
    std::unique_ptr<Inflater> m_inflater;
    QByteArray m_coded;
};

// Ends a reply with the request: nothing that waits on it is called afterwards.
struct ReplyDisposer
{
    void operator()(QNetworkReply *reply) const
    {
        QObject::disconnect(reply, &QNetworkReply::metaDataChanged, nullptr, nullptr);
        QObject::disconnect(reply, &QNetworkReply::readyRead, nullptr, nullptr);
        QObject::disconnect(reply, &QNetworkReply::finished, nullptr, nullptr);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
};

} // namespace

QUrl url(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        refuseAddress();
    QUrl address(text, QUrl::StrictMode);
    if (!address.isValid() || address.isRelative())
        refuseAddress();
    const QString scheme = address.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        refuseAddress();
    // Any user part in front of the host is refused, an empty one ("http://:@host/") too.
    if (address.host().isEmpty() || address.authority().contains(u'@'))
        refuseAddress();
    return address;
}

QNetworkAccessManager &network()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        // No disk cache: catalogue addresses carry the account's password. Redirects are
        // followed unless they lead from https to http.
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *manager;
}

void setTransferTimeout(std::chrono::milliseconds timeout)
{
    g_timeoutMs = timeout.count();
}

std::chrono::milliseconds transferTimeout()
{
    return std::chrono::milliseconds(g_timeoutMs.load());
}

QCoro::Task<QByteArray> data(QUrl address, std::optional<QJsonObject> body, std::optional<QString> token,
                             bool displayServiceError)
{
    QNetworkRequest request(address);
    request.setTransferTimeout(int(g_timeoutMs.load()));
    // Offered explicitly, so that QNetworkReply hands over the coded bytes and they are decoded
    // here under the ceiling: Qt 6.4 truncates brotli bodies it decodes itself, so brotli is
    // not offered.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("gzip, deflate"));
    QByteArray payload;
    if (body) {
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    }
    if (token)
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token->toUtf8());

    QNetworkAccessManager &manager = network();
    const std::unique_ptr<QNetworkReply, ReplyDisposer> reply(body ? manager.post(request, payload)
                                                                    : manager.get(request));
    payload = QByteArray();
    BodySink sink;
    QNetworkReply *const r = reply.get();
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&sink, r] { sink.headersArrived(r); });
    QObject::connect(r, &QNetworkReply::readyRead, r, [&sink, r] { sink.drain(r); });
    co_await r;
    sink.drain(r);
    sink.finish();

    const QVariant statusAttribute = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool isHttp = statusAttribute.isValid();
    const int status = statusAttribute.toInt();
    if (!sink.overLimit) {
        const QNetworkReply::NetworkError error = r->error();
        const bool failed = error != QNetworkReply::NoError && !(isHttp && error == errorForStatus(status));
        if (failed || sink.undecodable) // a coded body that cannot be decoded is a failed exchange too
            throw PlayerIssue(QStringLiteral("Cannot Reach The Service. Check Your Connection."));
    }
    if (!isHttp)
        throw PlayerIssue(QStringLiteral("Invalid Service Response."));

    // A refused body was dropped unread: it offers no service sentence.
    if (displayServiceError && status != 200 && !sink.overLimit) {
        if (std::optional<QString> text = serviceErrorText(sink.body))
            throw PlayerIssue(std::move(*text));
    }
    if (status == 401 || status == 403)
        throw AccessDenied();
    if (status == 200 && !sink.overLimit) {
        if (sink.body.capacity() - sink.body.size() < kBodyPadding)
            sink.body.reserve(sink.body.size() + kBodyPadding);
        co_return std::move(sink.body);
    }
    throw PlayerIssue(QStringLiteral("Service Returned HTTP %1 Or Exceeded The Catalogue Limit.").arg(status));
}

} // namespace talvo::Transport
