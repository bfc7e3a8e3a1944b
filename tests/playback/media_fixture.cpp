// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/media_fixture.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <stdexcept>

namespace talvo::testing {

namespace {

std::filesystem::path media(const QString &name)
{
    // Resolves a name inside the test media folder to the path type the service takes.
    return std::filesystem::path(QDir(MediaFixture::mediaFolder()).filePath(name).toStdString());
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // Throws instead of returning empty bytes, so a missing media file stops construction of the
    // fixture.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing test media: " + path.toStdString());
    return file.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure, the same as failing to open.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

MediaFixture::MediaFixture()
{
    const QDir folder(mediaFolder());
    m_service.addMediaFile("/media/film.mp4", media(QStringLiteral("film.mp4")));
    // Serves the same film bytes as /media/film.mp4, but the fault delays every answer by a
    // minute, so requests to this address hang.
    m_service.addMediaFile("/media/stalled.mp4", media(QStringLiteral("film.mp4")));
    m_service.setFault("/media/stalled.mp4", sample::Fault{.delay = std::chrono::minutes(1)});
    const QStringList liveFiles = QDir(folder.filePath(QStringLiteral("live"))).entryList(QDir::Files);
    // Each file in the live folder is served under /media/live/ with its own name.
    for (const QString &name : liveFiles)
        m_service.addMediaFile("/media/live/" + name.toStdString(), media(QStringLiteral("live/") + name));

    // The picture-only film with its sample description renamed from "avc1" to a codec nobody has.
    QByteArray picture = readAll(folder.filePath(QStringLiteral("picture.mp4")));
    // Looks for the first "stsd" and then the first "avc1" after it. Searching from the
    // description keeps an earlier "avc1" elsewhere in the file from matching.
    const qsizetype description = picture.indexOf("stsd");
    const qsizetype codec = picture.indexOf("avc1", description);
    if (description < 0 || codec < 0)
        throw std::runtime_error("picture.mp4 has no avc1 sample description");
    // Overwrites exactly four bytes in place, so the file length and every box size stay the same
    // and only the codec name changes.
    picture.replace(codec, 4, "zzzz");
    // m_scratch is declared before m_service, so the service is destroyed before this temporary
    // folder and its files are removed.
    const QString unplayable = m_scratch.filePath(QStringLiteral("unplayable.mp4"));
    writeAll(unplayable, picture);
    m_service.addMediaFile("/media/unplayable.mp4", unplayable.toStdString());

    const QString notes = m_scratch.filePath(QStringLiteral("notes.mp4"));
    // A 29-byte line repeated 200 times gives 5,800 bytes of plain text.
    writeAll(notes, QByteArray("These are notes, not a film.\n").repeated(200));
    m_service.addMediaFile("/media/notes.mp4", notes.toStdString());

    // The service starts only after every file and fault is registered, and its port is kept for
    // url().
    m_port = m_service.start();
}

MediaFixture::~MediaFixture()
{
    m_service.stop();
}

QUrl MediaFixture::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

int MediaFixture::stalledRequests() const
{
    int count = 0;
    // Counts only exact matches of the stalled path among all requests the service has logged.
    for (const auto &request : m_service.requests())
        count += request.path == "/media/stalled.mp4" ? 1 : 0;
    return count;
}

QUrl MediaFixture::closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port. Closing the probe leaves that port with no
    // listener.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("cannot find a free port");
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/film.mp4").arg(port));
}

} // namespace talvo::testing
