// SPDX-License-Identifier: GPL-3.0-or-later
// The plain value records every layer passes around. Built once, read-only afterwards.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace talvo {

// One catalogue entry. Field order is the order of equality, hashing and JSON writing.
struct Media
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString group MEMBER group CONSTANT)
    Q_PROPERTY(QString image MEMBER image CONSTANT)
    Q_PROPERTY(QString ext MEMBER ext CONSTANT)

public:
    QString id;
    QString name;
    QString kind; // "live", "movie", "series" or "episode"
    QString group;
    QString image;
    std::optional<QString> url;
    QString ext;
    std::optional<QString> season;

    // Texts compare by Unicode canonical equivalence: "é" typed precomposed or as e + accent
    // is the same text.
    friend bool operator==(const Media &a, const Media &b);
};

bool canonicallyEqual(const QString &a, const QString &b);

size_t qHash(const Media &media, size_t seed = 0) noexcept;

// One media account. It has no equality of its own: callers compare the fields they mean.
struct Source
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString address MEMBER address)
    Q_PROPERTY(QString username MEMBER username)
    Q_PROPERTY(QString password MEMBER password)

public:
    QString name;
    QString type; // "m3u" or anything else, which is read as Xtream
    QString address;
    QString username;
    QString password;

    // The start-up and the connect form treat two accounts as the same when these agree.
    bool sameAccount(const Source &other) const
    {
        return address == other.address && username == other.username && password == other.password;
    }
};

using MediaList = QList<Media>;

struct LibrarySnapshot
{
    Source source;
    MediaList items;
};

// An account that an administrator assigned on the portal. Never saved.
struct ManagedMediaAccount
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(talvo::Source source MEMBER source CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)

public:
    QString id;
    Source source;

    QString name() const { return source.name; }
};

} // namespace talvo

// A Media is a handful of implicitly shared texts, so a growing list moves its entries by
// reallocating in place instead of copying each one (a large catalogue list grows without a
// second copy of itself).
Q_DECLARE_TYPEINFO(talvo::Media, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(talvo::Media)
Q_DECLARE_METATYPE(talvo::Source)
Q_DECLARE_METATYPE(talvo::ManagedMediaAccount)
