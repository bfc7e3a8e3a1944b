// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/section_count.h"

#include "state/media_list_model.h"

#include <QLocale>

namespace talvo {

SectionCount::SectionCount(QObject *parent) : QObject(parent) {}

void SectionCount::setItems(MediaListModel *items)
{
    if (m_items == items)
        return;
    if (m_items)
        disconnect(m_items, nullptr, this, nullptr);
    m_items = items;
    if (m_items)
        connect(m_items, &QAbstractItemModel::modelReset, this, &SectionCount::recount);
    emit itemsChanged();
    recount();
}

void SectionCount::setKinds(const QStringList &kinds)
{
    if (m_kinds == kinds)
        return;
    m_kinds = kinds;
    emit kindsChanged();
    recount();
}

QString SectionCount::countText() const
{
    return QLocale().toString(m_count) + QStringLiteral(" Available");
}

void SectionCount::recount()
{
    int count = 0;
    if (m_items && !m_kinds.isEmpty()) {
        for (const Media &media : m_items->items())
            if (m_kinds.contains(media.kind))
                ++count;
    }
    if (count == m_count)
        return;
    m_count = count;
    emit countChanged();
}

} // namespace talvo
