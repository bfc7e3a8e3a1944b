// SPDX-License-Identifier: GPL-3.0-or-later
// The library browser's list: a fixed copy of the entries it was given, narrowed by a category
// and a search text. The entries are never copied: the model keeps the shared list and index
// vectors over it, and each filter run rebuilds only the vector of shown rows.
//
// Small lists are prepared and filtered at once. Large ones (a whole section of a big catalogue)
// are prepared and filtered on a worker thread so that typing never waits for them: every change
// starts a new generation, a running filter gives up as soon as it is outdated, and only the
// result of the newest generation is ever shown.
#pragma once

#include "model/records.h"
#include "state/media_list_model.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QLocale>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace talvo {

// Everything the filter reads, prepared once when the rows are handed over.
struct LibraryIndex
{
    MediaList list;                  // shared with whoever handed it over
    std::vector<qsizetype> rows;     // the browser's entries: positions in `list`, in order
    std::vector<int> groupOf;        // per row: its position in `groups`
    QStringList groups;              // distinct categories, in order of first appearance
    QString keys;                    // per row: the name's search key, back to back
    std::vector<qsizetype> keyStart; // rows.size() + 1 offsets into `keys`
    QStringList categories;          // "All", then the categories in code point order

    static LibraryIndex build(MediaList list, const QStringList &kinds, const QLocale &locale);
    // The shown rows (positions in `rows`) for a category and a search text. Returns early, with
    // an incomplete result, once `outdated` says the result is no longer wanted.
    std::vector<int> filter(const QString &group, const QString &search, const QLocale &locale,
                            const std::function<bool()> &outdated = {}) const;
};

class LibraryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString group READ group WRITE setGroup NOTIFY groupChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QStringList categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)
    // True while the shown rows are not yet those of the current rows, category and search.
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)

public:
    // Lists up to this many entries are prepared and filtered on the calling thread.
    static constexpr qsizetype kDefaultImmediateLimit = 10'000;

    explicit LibraryModel(QObject *parent = nullptr);
    ~LibraryModel() override;

    // Makes a copy of `list` (O(1): the list is shared) the browser's entries; with `kinds`
    // not empty, only entries whose kind is exactly one of them. Category and search stay.
    void setRows(MediaList list, const QStringList &kinds = {});
    // The same from QML: the entries `source` holds now. Later changes of `source` are not
    // followed; call again to take them.
    Q_INVOKABLE void takeRows(talvo::MediaListModel *source, const QStringList &kinds = {});
    Q_INVOKABLE talvo::Media at(int row) const;

    QString group() const { return m_group; }
    void setGroup(const QString &group);
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    QStringList categories() const { return m_categories; }
    int count() const { return int(m_shown.size()); }
    QString countText() const;
    bool pending() const { return m_pending; }
    qsizetype immediateLimit() const { return m_immediateLimit; }
    void setImmediateLimit(qsizetype limit) { m_immediateLimit = limit; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void groupChanged();
    void searchChanged();
    void categoriesChanged();
    void countChanged();
    void pendingChanged();

private:
    using Index = std::shared_ptr<const LibraryIndex>;

    void refilter();
    QCoro::Task<> refilterOnWorker(quint64 generation);
    void show(Index index, std::vector<int> shown);
    void setCategories(const QStringList &categories);
    void setPending(bool pending);
    const Media &entry(int row) const
    {
        return m_shownIndex->list.at(m_shownIndex->rows[size_t(m_shown[size_t(row)])]);
    }

    QLocale m_locale;
    qsizetype m_immediateLimit = kDefaultImmediateLimit;
    // The index of the current rows; empty while a worker prepares it.
    Index m_index;
    QFuture<Index> m_preparing;
    quint64 m_rowsGeneration = 0;
    // Raised by every change of rows, category or search; workers compare against it.
    std::shared_ptr<std::atomic<quint64>> m_generation;
    // What is shown: positions in the rows of `m_shownIndex`.
    Index m_shownIndex;
    std::vector<int> m_shown;
    QStringList m_categories;
    QString m_group = QStringLiteral("All");
    QString m_search;
    bool m_pending = false;
};

} // namespace talvo
