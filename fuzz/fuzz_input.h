// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the fuzz targets: splitting one input into the parts a target needs.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

namespace talvo::fuzz {

inline QByteArrayView bytes(const uint8_t *data, size_t size)
{
    return QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input up to its first line feed, and everything after it.
struct Split
{
    QByteArrayView first;
    QByteArrayView rest;
};

inline Split splitFirstLine(QByteArrayView input)
{
    const qsizetype feed = input.indexOf('\n');
    if (feed < 0)
        return {input, {}};
    return {input.first(feed), input.sliced(feed + 1)};
}

// A copy the way the network layer hands bodies over: as its own QByteArray.
inline QByteArray body(QByteArrayView view)
{
    return view.toByteArray();
}

} // namespace talvo::fuzz
