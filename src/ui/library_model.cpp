// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/library_model.h"

#include "ui/search_keys.h"

#include <QCoroFuture>
#include <QHash>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace talvo {

namespace {

const QString kAll = QStringLiteral("All");

// How many rows a filter passes between two looks at whether it is still wanted.
constexpr int kRowsBetweenChecks = 4096;

// Each category is ordered by its NFC form, so one text written composed or decomposed sorts to
// the same place. Ties are broken on the raw text, so the result does not depend on input order,
// and "All" comes first.
QStringList sortedCategories(const QStringList &groups)
{
    struct Category
    {
        QString composed;
        QString text;
    };
    std::vector<Category> sorted;
    sorted.reserve(size_t(groups.size()));
    for (const QString &group : groups)
        sorted.push_back({group.normalized(QString::NormalizationForm_C), group});
    std::sort(sorted.begin(), sorted.end(), [](const Category &a, const Category &b) {
        if (codePointLess(a.composed, b.composed))
            return true;
        if (codePointLess(b.composed, a.composed))
            return false;
        return codePointLess(a.text, b.text); // one text composed two ways: keep a fixed order
    });
    QStringList list;
    list.reserve(qsizetype(sorted.size()) + 1);
    list.append(kAll);
    for (Category &category : sorted)
        list.append(std::move(category.text));
    return list;
}

} // namespace

// Builds the index over the shared list. With groups A, B, A the result is groups [A, B] and
// groupOf [0, 1, 0]; with name keys "ab" and "cde", keys is "abcde" and keyStart is [0, 2, 5].
LibraryIndex LibraryIndex::build(MediaList list, const QStringList &kinds, const QLocale &locale)
{
    LibraryIndex index;
    index.list = std::move(list);
    const qsizetype n = index.list.size();
    index.rows.reserve(size_t(n));
    index.groupOf.reserve(size_t(n));
    index.keyStart.reserve(size_t(n) + 1);

    // Reserves the total name length as a guess for the keys; a longer searchKey result only makes
    // the string grow.
    qsizetype keyLength = 0;
    for (const Media &media : std::as_const(index.list))
        keyLength += media.name.size();
    index.keys.reserve(keyLength);

    QHash<QString, int> groupIds;
    // Neighbouring entries usually share one category text (and its storage): skip the hash then.
    const QChar *lastGroupData = nullptr;
    // The cache compares the data pointer and the size. The strings stay alive in index.list for
    // the whole loop, so a matching pair means the same storage and so the same text.
    qsizetype lastGroupSize = -1;
    int lastGroupId = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const Media &media = index.list.at(i);
        // Rows keep their positions in `list`: dropping entry 1 of three gives rows [0, 2].
        if (!kinds.isEmpty() && !kinds.contains(media.kind))
            continue;
        index.rows.push_back(i);

        if (media.group.constData() != lastGroupData || media.group.size() != lastGroupSize) {
            auto it = groupIds.constFind(media.group);
            if (it == groupIds.constEnd()) {
                it = groupIds.insert(media.group, int(index.groups.size()));
                index.groups.append(media.group);
            }
            lastGroupData = media.group.constData();
            lastGroupSize = media.group.size();
            lastGroupId = *it;
        }
        index.groupOf.push_back(lastGroupId);

        index.keyStart.push_back(index.keys.size());
        index.keys += searchKey(media.name, locale);
    }
    // The closing offset lets every row, the last one included, read its key from keyStart[i] to
    // keyStart[i + 1].
    index.keyStart.push_back(index.keys.size());
    index.categories = sortedCategories(index.groups);
    return index;
}

std::vector<int> LibraryIndex::filter(const QString &group, const QString &search, const QLocale &locale,
                                      const std::function<bool()> &outdated) const
{
    const bool anyGroup = group == kAll;
    const int wanted = anyGroup ? -1 : int(groups.indexOf(group));
    // A category that is not in this index matches no row.
    if (!anyGroup && wanted < 0)
        return {};
    const bool anyName = search.isEmpty();
    const QString needle = anyName ? QString() : searchKey(search, locale);

    std::vector<int> shown;
    // This is a guess: every row when nothing narrows the list, otherwise an eighth, say 10,000
    // for 80,000 rows.
    shown.reserve(anyGroup && anyName ? rows.size() : rows.size() / 8);
    const QChar *text = keys.constData();
    const int n = int(rows.size());
    for (int i = 0; i < n; ++i) {
        // Checked at rows 0, 4096, 8192 and so on; once outdated, the rows found so far are
        // returned.
        if (outdated && i % kRowsBetweenChecks == 0 && outdated())
            return shown;
        if (!anyGroup && groupOf[size_t(i)] != wanted)
            continue;
        if (!anyName) {
            const qsizetype start = keyStart[size_t(i)];
            const QStringView key(text + start, keyStart[size_t(i) + 1] - start);
            // The length test rejects short keys before the substring search runs.
            if (key.size() < needle.size() || !key.contains(needle))
                continue;
        }
        shown.push_back(i);
    }
    return shown;
}

LibraryModel::LibraryModel(QObject *parent)
    : QAbstractListModel(parent), m_index(std::make_shared<const LibraryIndex>()),
      m_generation(std::make_shared<std::atomic<quint64>>(0)), m_shownIndex(m_index), m_categories{kAll}
{
}

// Workers share the counter through their own pointer to it, so the counter outlives the model.
LibraryModel::~LibraryModel()
{
    ++*m_generation; // a worker still running stops at its next look
}

void LibraryModel::setRows(MediaList list, const QStringList &kinds)
{
    const quint64 generation = ++*m_generation;
    ++m_rowsGeneration;
    // The limit is applied to the whole list, before `kinds` narrows it. Dropping m_preparing
    // leaves an older worker running, but its result is never adopted, because m_rowsGeneration
    // has moved on.
    if (list.size() <= m_immediateLimit) {
        m_preparing = {};
        m_index = std::make_shared<const LibraryIndex>(LibraryIndex::build(std::move(list), kinds, m_locale));
        setCategories(m_index->categories);
        show(m_index, m_index->filter(m_group, m_search, m_locale));
        setPending(false);
        return;
    }
    // While m_index is empty, refilter and refilterOnWorker wait on m_preparing instead of
    // filtering a stale index.
    m_index.reset();
    m_preparing = QtConcurrent::run([list = std::move(list), kinds, locale = m_locale]() mutable {
        return Index(
            std::make_shared<const LibraryIndex>(LibraryIndex::build(std::move(list), kinds, locale)));
    });
    setPending(true);
    refilterOnWorker(generation);
}

void LibraryModel::takeRows(MediaListModel *source, const QStringList &kinds)
{
    // A null source gives empty rows.
    setRows(source ? source->items() : MediaList{}, kinds);
}

Media LibraryModel::at(int row) const
{
    // A row out of range gives a default-constructed Media.
    return row >= 0 && row < count() ? entry(row) : Media{};
}

void LibraryModel::setGroup(const QString &group)
{
    if (m_group == group)
        return;
    m_group = group;
    emit groupChanged();
    refilter();
}

void LibraryModel::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    emit searchChanged();
    refilter();
}

QString LibraryModel::countText() const
{
    return m_locale.toString(count()) + QStringLiteral(" Titles");
}

void LibraryModel::refilter()
{
    const quint64 generation = ++*m_generation;
    // Here the limit applies to the rows left after `kinds`. An index that is still being prepared
    // always goes to the worker.
    if (m_index && qsizetype(m_index->rows.size()) <= m_immediateLimit) {
        show(m_index, m_index->filter(m_group, m_search, m_locale));
        setPending(false);
        return;
    }
    setPending(true);
    refilterOnWorker(generation);
}

QCoro::Task<> LibraryModel::refilterOnWorker(quint64 generation)
{
    QPointer<LibraryModel> self(this);
    const std::shared_ptr<std::atomic<quint64>> current = m_generation;
    // The index is taken now. If it is still being prepared, the prepared one is awaited and
    // adopted only while m_index is empty and no newer setRows has run. Categories follow the rows
    // even when this filter is already outdated.
    Index index = m_index;
    if (!index) {
        const quint64 rowsGeneration = m_rowsGeneration;
        const QFuture<Index> preparing = m_preparing;
        index = co_await preparing;
        if (!self)
            co_return;
        if (!m_index && m_rowsGeneration == rowsGeneration) {
            m_index = index;
            setCategories(index->categories);
        }
        if (current->load() != generation)
            co_return;
    }

    // Named locals, not temporaries, inside the co_await: g++ 12 destroys such temporaries twice.
    const auto work = [index, group = m_group, search = m_search, locale = m_locale, current, generation] {
        // The lambda holds copies of the category, search, locale and counter pointer, so the
        // worker never reads the model's members.
        return index->filter(group, search, locale, [&] { return current->load() != generation; });
    };
    const QFuture<std::vector<int>> filtering = QtConcurrent::run(work);
    std::vector<int> shown = co_await filtering;
    // A result from an outdated generation is dropped; the newer call shows its own.
    if (!self || current->load() != generation)
        co_return;
    show(std::move(index), std::move(shown));
    setPending(false);
}

// Stores the index together with the positions computed against it, so entry() reads them
// consistently even when m_index is newer or empty.
void LibraryModel::show(Index index, std::vector<int> shown)
{
    const int before = count();
    beginResetModel();
    m_shownIndex = std::move(index);
    m_shown = std::move(shown);
    endResetModel();
    // The reset already refreshes views; countChanged fires only when the number of rows has
    // actually changed.
    if (count() != before)
        emit countChanged();
}

void LibraryModel::setCategories(const QStringList &categories)
{
    if (m_categories == categories)
        return;
    m_categories = categories;
    emit categoriesChanged();
}

void LibraryModel::setPending(bool pending)
{
    if (m_pending == pending)
        return;
    m_pending = pending;
    emit pendingChanged();
}

int LibraryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant LibraryModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and indexes with a parent, since this flat list has no child rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return MediaListModel::roleValue(entry(index.row()), role);
}

QHash<int, QByteArray> LibraryModel::roleNames() const
{
    return MediaListModel::mediaRoleNames();
}

} // namespace talvo
