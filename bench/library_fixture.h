// SPDX-License-Identifier: GPL-3.0-or-later
// A generated library of realistic field lengths, shared by the benchmarks.
#pragma once

#include "model/records.h"

#include <QRandomGenerator>

namespace talvo::bench {

// With a fixed seed, every call with the same count returns the same list; ids run from 100000
// upward, and kinds cycle live, movie, series by index, so item 4 is a movie.
inline MediaList generatedLibrary(int count)
{
    QRandomGenerator random(20261216);
    const QStringList kinds{"live", "movie", "series"};
    QStringList groups;
    // Builds 400 group names, and each index divisible by 3 ends in "HD", as in "Category 3 | HD".
    for (int i = 0; i < 400; ++i)
        groups << QStringLiteral("Category %1 | %2").arg(i).arg(i % 3 == 0 ? "HD" : "Movies & Shows");
    const QStringList exts{"mp4", "mkv", "ts"};
    const QStringList words{"News", "Sport", "Action", "Drama", "Family", "Kids", "Documentary", "Comedy",
                            "Thriller", "Music", "Nature", "Science", "Horreur", "Película", "Новости"};
    MediaList items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        // A name has two to five words from the list, followed by a year from 1980 to 2024,
        // because bounded(45) gives 0 to 44.
        QString name = words[random.bounded(words.size())];
        for (int w = 0, n = 1 + random.bounded(4); w < n; ++w)
            name += u' ' + words[random.bounded(words.size())];
        name += QStringLiteral(" (%1)").arg(1980 + random.bounded(45));
        const int id = 100000 + i;
        // The cover's folder is id % 997, so id 100000 goes to folder 300; url and season stay
        // empty.
        items.append(Media{QString::number(id), name, kinds[i % 3], groups[random.bounded(groups.size())],
                           QStringLiteral("http://images.provider-cdn.example.net/covers/%1/%2.jpg")
                               .arg(id % 997)
                               .arg(id),
                           std::nullopt, exts[random.bounded(exts.size())], std::nullopt});
    }
    return items;
}

} // namespace talvo::bench
