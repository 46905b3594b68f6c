// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>

namespace quorvel {

// From this size on glibc maps every allocation afresh and unmaps it when it is freed, however
// often the same size comes round again: each use pays a page fault, and the zeroing of a
// page, for every 4 KB it touches.
constexpr size_t kFreshlyMappedFrom = size_t(32) << 20;

// Asks the kernel to back the whole 2 MB pages inside [data, data + size) with huge pages
// where it supports them, so that filling a buffer of that size takes one fault per 2 MB.
// Buffers below kFreshlyMappedFrom are left alone: they come from the heap and are mostly
// reused, already faulted in. Does nothing where the system cannot do it.
void adviseHugePages(void *data, size_t size);

} // namespace quorvel
