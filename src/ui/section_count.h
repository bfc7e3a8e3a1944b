// SPDX-License-Identifier: GPL-3.0-or-later
// The number of entries of one home section, kept up to date as the library changes.
#pragma once

#include "state/media_list_model.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class SectionCount : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(talvo::MediaListModel *items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(QStringList kinds READ kinds WRITE setKinds NOTIFY kindsChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)

public:
    explicit SectionCount(QObject *parent = nullptr);

    MediaListModel *items() const { return m_items; }
    void setItems(MediaListModel *items);
    QStringList kinds() const { return m_kinds; }
    void setKinds(const QStringList &kinds);
    int count() const { return m_count; }
    // The count in the user's locale, followed by " Available".
    QString countText() const;

signals:
    void itemsChanged();
    void kindsChanged();
    void countChanged();

private:
    void recount();

    QPointer<MediaListModel> m_items;
    QStringList m_kinds;
    int m_count = 0;
};

} // namespace talvo
