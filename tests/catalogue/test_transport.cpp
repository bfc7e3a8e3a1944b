// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP exchange against the sample service on 127.0.0.1.
#include "catalogue/outcome.h"
#include "catalogue/transport.h"
#include "sample_service.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

#include <zlib.h>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

// The sentence every non-success status ends in; a body over the ceiling ends in it too, with 200.
QString statusSentence(int status)
{
    return QStringLiteral("! Service Returned HTTP %1 Or Exceeded The Catalogue Limit.").arg(status);
}

// `text` compressed as a gzip member, a zlib stream or a bare deflate stream.
QByteArray compress(const QByteArray &text, int windowBits)
{
    // windowBits picks the wrapper under zlib's convention: 15 plus 16 gives a gzip member, 15 a
    // zlib stream and -15 bare deflate. If initialisation fails, an empty array is returned.
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound is the most the compressed form can need, so one deflate call with Z_FINISH
    // fits everything and total_out is the length to keep.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(text.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.constData()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

constexpr int kGzip = 15 + 16;
constexpr int kZlib = 15;
constexpr int kRawDeflate = -15;

QString describe(const testing::Outcome<QByteArray> &outcome)
{
    // Success is shown as "ok " plus the body, failure as the outcome's failure text.
    return outcome.value ? QStringLiteral("ok ") + QString::fromUtf8(*outcome.value) : outcome.failure;
}

} // namespace

class TransportTest : public QObject
{
    Q_OBJECT

    sample::SampleService m_service;
    // Base address of the sample service, set once in initTestCase; at() appends a path to it.
    QString m_base;

    QUrl at(const QString &path) const { return QUrl(m_base + path); }

private slots:
    void initTestCase()
    {
        m_service.start();
        m_base = QString::fromStdString(m_service.baseUrl());
    }

    // Runs before every test function. It resets faults, recorded requests and the timeout, since
    // the timeout row lowers it to 300ms and a fault would otherwise carry over to the next
    // function.
    void init()
    {
        m_service.clearFaults();
        m_service.clearRequests();
        Transport::setTransferTimeout(35s);
    }

    // Steps in order: a service sentence (when asked for), then refused access, then success
    // for 200 only, then the status sentence.
    void outcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("displayServiceError");
        QTest::addColumn<QString>("expected");

        // 240 user-perceived characters of two code points each ("e" and a combining acute).
        QString accented;
        // Each step adds two code points, so the error holds 480 code points but 240
        // user-perceived characters. It is accepted while 241 plain characters are not, so the
        // limit counts characters as seen.
        for (int i = 0; i < 240; ++i)
            accented += QStringLiteral("e\u0301");
        const QByteArray accentedJson = "{\"error\":\"" + accented.toUtf8() + "\"}";
        const QString long241 = QString(241, u'x');

        QTest::newRow("200 with JSON") << 200 << QByteArray("{\"a\":1}") << false << "ok {\"a\":1}";
        QTest::newRow("200 empty body") << 200 << QByteArray() << false << "ok ";
        // A 200 is success whatever its body holds, even with displayServiceError set.
        QTest::newRow("200 carrying an error key") << 200 << QByteArray("{\"error\":\"x\"}") << true
                                                   << "ok {\"error\":\"x\"}";
        // Only 200 counts as success; 204 and 201 give the status sentence.
        QTest::newRow("204") << 204 << QByteArray() << false << statusSentence(204);
        QTest::newRow("201") << 201 << QByteArray("{}") << false << statusSentence(201);
        QTest::newRow("404") << 404 << QByteArray("Not Found") << false << statusSentence(404);
        QTest::newRow("401 error shown") << 401 << QByteArray("{\"error\":\"Invalid portal token.\"}") << true
                                         << "! Invalid portal token.";
        // Without displayServiceError the error text is ignored and 401 reads as refused access.
        // With it, a usable error wins, even on 403.
        QTest::newRow("401 error not asked for") << 401 << QByteArray("{\"error\":\"Invalid portal token.\"}") << false
                                                 << "access denied";
        QTest::newRow("403 without body") << 403 << QByteArray() << true << "access denied";
        QTest::newRow("403 error wins over access denied") << 403 << QByteArray("{\"error\":\"Blocked.\"}") << true
                                                           << "! Blocked.";
        // The error is shown exactly as sent, leading spaces and newline included.
        QTest::newRow("error kept verbatim") << 500 << QByteArray("{\"error\":\"  Try later.\\n\"}") << true
                                             << "!   Try later.\n";
        QTest::newRow("240 user-perceived characters") << 500 << accentedJson << true << "! " + accented;
        QTest::newRow("241 characters") << 500 << "{\"error\":\"" + long241.toUtf8() + "\"}" << true
                                        << statusSentence(500);
        // An error too long to show falls back to access denied on 401, not to the status
        // sentence.
        QTest::newRow("401 with an error too long") << 401 << "{\"error\":\"" + long241.toUtf8() + "\"}" << true
                                                    << "access denied";
        // An empty text, a non-string, an error key inside an array, or a body that is not JSON
        // gives no service sentence, so the status sentence follows.
        QTest::newRow("empty error") << 500 << QByteArray("{\"error\":\"\"}") << true << statusSentence(500);
        QTest::newRow("error a number") << 500 << QByteArray("{\"error\":5}") << true << statusSentence(500);
        QTest::newRow("error inside an array") << 500 << QByteArray("[{\"error\":\"x\"}]") << true << statusSentence(500);
        QTest::newRow("body not JSON") << 502 << QByteArray("<html>Bad Gateway</html>") << true << statusSentence(502);
        QTest::newRow("repeated key, last one counts") << 400 << QByteArray("{\"error\":\"first\",\"error\":\"last\"}")
                                                       << true << "! last";
    }
    void outcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, displayServiceError);
        m_service.setReply("/reply", sample::Reply{status, body.toStdString()});
        // Without a body or token the request is a plain GET.
        const auto outcome = testing::run(Transport::data(at("/reply"), std::nullopt, std::nullopt, displayServiceError));
        QTEST(describe(outcome), "expected");
    }

    void getSendsNoBodyHeaders()
    {
        m_service.setReply("/get", sample::Reply{200, "{}"});
        // A successful outcome's text() reads ok, so this checks success only; the body is not
        // compared.
        QCOMPARE(testing::run(Transport::data(at("/get"))).text(), QStringLiteral("ok"));
        const auto requests = m_service.requests();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].method, std::string("GET"));
        QVERIFY(!requests[0].header("Content-Type"));
        QVERIFY(!requests[0].header("Authorization"));
        QVERIFY(requests[0].body.empty());
    }

    void postCarriesCompactJson_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("authorization");
        // The server drops the optional white space that ends a header line, so an empty token reads "Bearer".
        QTest::newRow("empty object, empty token") << QJsonObject() << "" << QByteArray("{}") << QByteArray("Bearer");
        // QJsonObject orders its keys, so the compact text lists code, device_id, mode whatever
        // the initializer order, and é is sent as UTF-8.
        QTest::newRow("lookup object")
            << QJsonObject{{"mode", "code"}, {"code", "AB 12"}, {"device_id", "é"}} << "t0k"
            << QByteArray("{\"code\":\"AB 12\",\"device_id\":\"é\",\"mode\":\"code\"}") << QByteArray("Bearer t0k");
    }
    void postCarriesCompactJson()
    {
        QFETCH(QJsonObject, body);
        QFETCH(QString, token);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, authorization);
        m_service.setReply("/post", sample::Reply{200, "{}"});
        QCOMPARE(testing::run(Transport::data(at("/post"), body, token)).text(), QStringLiteral("ok"));
        const auto requests = m_service.requests();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].method, std::string("POST"));
        QCOMPARE(QByteArray::fromStdString(requests[0].body), sent);
        QCOMPARE(requests[0].header("Content-Type"), std::optional<std::string>("application/json"));
        QCOMPARE(requests[0].header("Authorization"), std::optional<std::string>(authorization.toStdString()));
    }

    void postWithoutTokenSendsNoAuthorization()
    {
        m_service.setReply("/post", sample::Reply{200, "{}"});
        // Leaving the token out, unlike passing an empty one, sends no Authorization header.
        QCOMPARE(testing::run(Transport::data(at("/post"), QJsonObject{{"a", 1}})).text(), QStringLiteral("ok"));
        const auto requests = m_service.requests();
        QCOMPARE(requests.size(), size_t(1));
        QVERIFY(!requests[0].header("Authorization"));
    }

    void redirectsAreFollowed()
    {
        // The 301 carries a relative Location, which must be followed to /new so that its body
        // becomes the result.
        m_service.setReply("/old", sample::Reply{301, "", "text/plain", {{"Location", "/new"}}});
        m_service.setReply("/new", sample::Reply{200, "moved here"});
        QCOMPARE(describe(testing::run(Transport::data(at("/old")))), QStringLiteral("ok moved here"));
    }

    void failedExchanges_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("connection refused") << "refused";
        QTest::newRow("time-out") << "timeout";
        QTest::newRow("body cut short") << "drop";
        QTest::newRow("chunked body cut short") << "drop chunked";
        QTest::newRow("no such host") << "host";
    }
    void failedExchanges()
    {
        QFETCH(QString, what);
        QUrl address = at("/slow");
        // A 100,000-byte body gives the drop fault room to cut the reply mid-body.
        m_service.setReply("/slow", sample::Reply{200, std::string(100'000, 'x')});
        if (what == u"refused") {
            QTcpServer closed; // a port that was just free and is closed again
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const quint16 port = closed.serverPort();
            closed.close();
            address = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        } else if (what == u"timeout") {
            // The 3000ms delay is ten times the 300ms timeout; init restores the timeout for the
            // next function.
            Transport::setTransferTimeout(300ms);
            m_service.setFault("/slow", sample::Fault{.delay = 3000ms});
        } else if (what.startsWith(u"drop")) {
            m_service.setFault("/slow", sample::Fault{.dropMidBody = true, .chunked = what.endsWith(u"chunked")});
        } else {
            // Names under .invalid never resolve.
            address = QUrl(QStringLiteral("http://no-such-host.invalid/"));
        }
        // Every failed exchange, whatever its cause, must give this same sentence.
        QCOMPARE(describe(testing::run(Transport::data(address))),
                 QStringLiteral("! Cannot Reach The Service. Check Your Connection."));
    }

    void replyThatIsNotHttp()
    {
        // A data: URL produces a reply without an HTTP status, which gets its own sentence rather
        // than the network one.
        QCOMPARE(describe(testing::run(Transport::data(QUrl(QStringLiteral("data:text/plain,hello"))))),
                 QStringLiteral("! Invalid Service Response."));
    }

    // The ceiling is checked while the body arrives: a body one byte over it is dropped as soon
    // as that is known, and the request ends with the status sentence, not a network failure.
    void bodyOverTheLimit_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("announced length") << false;
        QTest::newRow("chunked, counted while it arrives") << true;
    }
    void bodyOverTheLimit()
    {
        QFETCH(bool, chunked);
        m_service.setFault("/large", sample::Fault{.largeBody = sample::kCatalogueLimit + 1, .chunked = chunked});
        // The status is 200, yet the over-limit body yields the status sentence rather than a
        // network failure.
        QCOMPARE(describe(testing::run(Transport::data(at("/large")))), statusSentence(200));
    }

    void bodyAtTheLimit()
    {
        m_service.setFault("/large", sample::Fault{.largeBody = sample::kCatalogueLimit, .chunked = true});
        const auto outcome = testing::run(Transport::data(at("/large")));
        QCOMPARE(outcome.text(), QStringLiteral("ok"));
        const QByteArray &body = *outcome.value;
        // sample::kCatalogueLimit and Transport::kMaxBodyBytes are expected to match, so a body of
        // exactly the limit arrives whole, checked by its first and last bytes.
        QCOMPARE(body.size(), Transport::kMaxBodyBytes);
        QCOMPARE(body.front(), '[');
        QCOMPARE(body.back(), ']');
        // The kept body must still have at least kBodyPadding bytes of spare capacity, as small
        // bodies must in the next function.
        QVERIFY(body.capacity() - body.size() >= Transport::kBodyPadding);
    }

    void bodiesCarryParsePadding()
    {
        m_service.setReply("/small", sample::Reply{200, "[1,2,3]"});
        const auto outcome = testing::run(Transport::data(at("/small")));
        QCOMPARE(outcome.text(), QStringLiteral("ok"));
        QVERIFY(outcome.value->capacity() - outcome.value->size() >= Transport::kBodyPadding);
    }

    void offersOnlyCodingsItDecodes()
    {
        m_service.setReply("/get", sample::Reply{200, "{}"});
        QCOMPARE(testing::run(Transport::data(at("/get"))).text(), QStringLiteral("ok"));
        // Only the two codings that codedBodies shows being decoded are offered.
        QCOMPARE(m_service.requests().at(0).header("Accept-Encoding"), std::optional<std::string>("gzip, deflate"));
    }

    // Coded bodies are decoded while they arrive, under the same ceiling.
    void codedBodies_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        // Replacing each 1 with "1," turns 5000 bytes into 10,000. With the closing 1 the array
        // holds 5001 ones, enough for compression to change the body.
        const QByteArray text = QByteArray("{\"entries\":[") + QByteArray(5000, '1').replace("1", "1,") + "1]}";
        const QByteArray gzip = compress(text, kGzip);
        QTest::newRow("gzip") << QByteArray("gzip") << gzip << "ok " + QString::fromLatin1(text);
        QTest::newRow("x-gzip") << QByteArray("x-gzip") << gzip << "ok " + QString::fromLatin1(text);
        QTest::newRow("deflate as zlib stream") << QByteArray("deflate") << compress(text, kZlib)
                                                << "ok " + QString::fromLatin1(text);
        // Coding names match without regard to case, and deflate accepts both a zlib stream and a
        // bare one.
        QTest::newRow("deflate bare") << QByteArray("Deflate") << compress(text, kRawDeflate)
                                      << "ok " + QString::fromLatin1(text);
        QTest::newRow("empty coded body") << QByteArray("gzip") << QByteArray() << "ok ";
        // QByteArray(gzip) copies first, so the 40 bytes overwritten from offset 20 spoil only
        // this row and the next row halves the intact stream. A body that cannot be decoded gives
        // the network sentence.
        QTest::newRow("corrupt") << QByteArray("gzip") << QByteArray(gzip).replace(20, 40, QByteArray(40, 'x'))
                                 << "! Cannot Reach The Service. Check Your Connection.";
        QTest::newRow("cut short") << QByteArray("gzip") << gzip.first(gzip.size() / 2)
                                   << "! Cannot Reach The Service. Check Your Connection.";
        // A coding the client does not know is passed through undecoded.
        QTest::newRow("unknown coding left as it is") << QByteArray("compress") << QByteArray("raw bytes") << "ok raw bytes";
    }
    void codedBodies()
    {
        QFETCH(QByteArray, coding);
        QFETCH(QByteArray, body);
        m_service.setReply("/coded", sample::Reply{200, body.toStdString(), "application/octet-stream",
                                                   {{"Content-Encoding", coding.toStdString()}}});
        QTEST(describe(testing::run(Transport::data(at("/coded")))), "expected");
    }

    // A small coded body that would unpack to more than the ceiling is stopped at the ceiling.
    void codedBodyOverTheLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one byte over") << Transport::kMaxBodyBytes + 1 << statusSentence(200);
        QTest::newRow("exactly the ceiling") << Transport::kMaxBodyBytes << "ok";
    }
    void codedBodyOverTheLimit()
    {
        QFETCH(qint64, size);
        // Spaces between brackets compress to very little, so the ceiling is reached only while
        // decoding.
        QByteArray text(size, ' ');
        text.front() = '[';
        text.back() = ']';
        const QByteArray gzip = compress(text, kGzip);
        // Frees the plain text, which can exceed the ceiling, before the request runs.
        text = QByteArray();
        // Keeps the compressed reply small, so any refusal comes from decoding and not from the
        // bytes on the wire.
        QVERIFY(gzip.size() < 1'000'000);
        m_service.setReply("/bomb", sample::Reply{200, gzip.toStdString(), "application/octet-stream",
                                                  {{"Content-Encoding", "gzip"}}});
        const auto outcome = testing::run(Transport::data(at("/bomb")));
        // Success is compared as ok and failure as its sentence, so both rows share one expected
        // column.
        QTEST(outcome.text() == u"ok" ? outcome.text() : outcome.failure, "expected");
        if (outcome.value) {
            QCOMPARE(outcome.value->size(), size);
            QCOMPARE(outcome.value->back(), ']');
        }
    }

    // Stops the sample service once, after the last test function.
    void cleanupTestCase() { m_service.stop(); }
};

QTEST_GUILESS_MAIN(TransportTest)
#include "test_transport.moc"
