// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/records.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace talvo {

// A read-only list model over a shared, immutable list of entries. Handing it a new list is O(1)
// (the list is implicitly shared), so 250,000 entries never get copied into QML.
class MediaListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lists come from the player state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, KindRole, GroupRole, ImageRole, UrlRole, ExtRole,
                SeasonRole, MediaRole };

    explicit MediaListModel(QObject *parent = nullptr);

    void setItems(MediaList items);
    const MediaList &items() const { return m_items; }
    int count() const { return int(m_items.size()); }
    Q_INVOKABLE talvo::Media at(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Shared by every model that shows entries.
    static QVariant roleValue(const Media &media, int role);
    static QHash<int, QByteArray> mediaRoleNames();

signals:
    void countChanged();

private:
    MediaList m_items;
};

} // namespace talvo
