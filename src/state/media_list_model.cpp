// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/media_list_model.h"

namespace talvo {

MediaListModel::MediaListModel(QObject *parent) : QAbstractListModel(parent) {}

// Views are reset even when the new list has the same size; countChanged fires only when the size
// differs.
void MediaListModel::setItems(MediaList items)
{
    // Compared before the move, since afterwards only the new list's size is left to read.
    const bool countChanges = items.size() != m_items.size();
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

Media MediaListModel::at(int row) const
{
    // Negative or too-large rows, such as a stale row from QML, give a default Media instead of
    // failing.
    return row >= 0 && row < m_items.size() ? m_items.at(row) : Media{};
}

int MediaListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows, so any valid parent reports zero.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant MediaListModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes from other models, rows past the end and child indexes before the list is
    // read.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return roleValue(m_items.at(index.row()), role);
}

// Static so that every model showing entries answers each role number with the same value.
QVariant MediaListModel::roleValue(const Media &media, int role)
{
    switch (role) {
    // DisplayRole and NameRole both give the name.
    case Qt::DisplayRole:
    case NameRole:
        return media.name;
    case IdRole:
        return media.id;
    case KindRole:
        return media.kind;
    case GroupRole:
        return media.group;
    case ImageRole:
        return media.image;
    case UrlRole:
        // An unset url gives an invalid QVariant rather than an empty string.
        return media.url ? QVariant(*media.url) : QVariant();
    case ExtRole:
        return media.ext;
    case SeasonRole:
        return media.season ? QVariant(*media.season) : QVariant();
    case MediaRole:
        return QVariant::fromValue(media);
    default:
        return {};
    }
}

// Shared with the other entry models; the id role is exposed to QML as mediaId.
QHash<int, QByteArray> MediaListModel::mediaRoleNames()
{
    return {{IdRole, "mediaId"}, {NameRole, "name"},   {KindRole, "kind"},     {GroupRole, "group"},
            {ImageRole, "image"}, {UrlRole, "url"},    {ExtRole, "ext"},       {SeasonRole, "season"},
            {MediaRole, "media"}};
}

QHash<int, QByteArray> MediaListModel::roleNames() const
{
    return mediaRoleNames();
}

} // namespace talvo
