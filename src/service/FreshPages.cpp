// SPDX-License-Identifier: Apache-2.0
#include "service/FreshPages.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quorvel {

void adviseHugePages(void *data, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    if (!data || size < kFreshlyMappedFrom)
        return;
    const auto begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePage - 1);
    // Only advice: without transparent huge pages the kernel refuses it and nothing changes.
    if (end > begin)
        madvise(static_cast<char *>(data) + (begin - reinterpret_cast<uintptr_t>(data)),
                end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void PagesFaultedAhead::start(void *data, size_t size) {
    stop();
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const auto pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
    if (!data || size == 0 || pageSize == 0)
        return;
    // The pages wholly inside the range: the bytes around it may belong to someone else.
    const auto begin = (reinterpret_cast<uintptr_t>(data) + pageSize - 1) & ~(pageSize - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(pageSize - 1);
    if (end <= begin)
        return;
    char *const first = static_cast<char *>(data) + (begin - reinterpret_cast<uintptr_t>(data));
    m_thread = std::jthread([first, begin, end](const std::stop_token &stopping) {
        // Steps of a few huge pages, so that a stop is not kept waiting.
        constexpr uintptr_t kStep = uintptr_t(4) << 20;
        for (uintptr_t at = begin; at < end && !stopping.stop_requested(); at += kStep) {
            // Kernels before 5.14 refuse it: the pages then fault in as they are written.
            if (madvise(first + (at - begin), size_t(std::min(kStep, end - at)),
                        MADV_POPULATE_WRITE) != 0)
                return;
        }
    });
#else
    (void)data;
    (void)size;
#endif
}

void PagesFaultedAhead::stop() {
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    m_thread.join();
}

} // namespace quorvel
