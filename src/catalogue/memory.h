// SPDX-License-Identifier: GPL-3.0-or-later
// Large buffers of the catalogue (reply bodies, the decoded playlist, entry lists, the JSON
// parser's buffers) are written once from start to end. Fresh memory costs a fault per 4 KiB
// page on first touch, which dominates reading a large catalogue; asking for huge pages makes
// that one fault per 2 MiB where the kernel offers them (Linux, transparent huge pages in
// "madvise" or "always" mode). Elsewhere this does nothing.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace talvo::detail {

inline void preferHugePages(const void *data, std::size_t bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    if (data == nullptr || bytes < 4 * huge)
        return;
    const std::uintptr_t begin = (std::uintptr_t(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + bytes) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace talvo::detail
