// SPDX-License-Identifier: MIT
// GtxNodeCache: the nodes of a GTX file too large for memory, read in blocks
// on demand and kept in a bounded number of slots, so that points that stay
// in one area make no system call.
//
// Readers take no lock: a slot is read optimistically and its sequence
// number tells whether a writer came in between (a sequence lock over
// atomic words).  A miss fills a slot under one of a few fill mutexes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/read_only_file.h"
#include "vgrid/vertical_grid.h"

namespace tolvex {

class GtxNodeCache final : public VerticalNodeSource {
public:
    static constexpr std::size_t blockBytes = 4096;
    static constexpr std::size_t nodesPerBlock = blockBytes / 4;
    // 16 MB of blocks: a region's points stay within them.
    static constexpr std::size_t defaultSlots = 4096;

    // `file` open on a GTX file whose size the header was checked against,
    // holding `nodes` nodes after the header.  Allocates every slot now;
    // throws std::bad_alloc.
    GtxNodeCache(std::unique_ptr<ReadOnlyFile> file, uint64_t nodes,
                 std::size_t slots = defaultSlots);

    ErrorCode cell(uint64_t south, uint64_t north, float values[4]) const override;

    // How many blocks were read from the file since the load: what tests
    // look at.
    uint64_t blockReads() const { return blockReads_.load(std::memory_order_relaxed); }

private:
    static constexpr int64_t emptyTag = -1;
    struct Slot {
        std::atomic<uint32_t> sequence{0};   // odd while a writer fills the slot
        std::atomic<int64_t> tag{emptyTag};  // block times two, plus one when damaged
        std::atomic<uint32_t> values[nodesPerBlock];  // zeta as float bits
    };
    static constexpr std::size_t fillMutexCount = 8;

    ErrorCode nodePair(uint64_t node, float values[2]) const;
    ErrorCode readNodes(uint64_t block, std::size_t first, std::size_t count,
                        uint32_t *bits) const;
    static bool tryRead(const Slot &slot, uint64_t block, std::size_t first, std::size_t count,
                        uint32_t *bits, bool &damaged);

    std::unique_ptr<ReadOnlyFile> file_;
    uint64_t nodes_;
    std::size_t slotCount_;
    std::unique_ptr<Slot[]> slots_;
    mutable std::mutex fillMutexes_[fillMutexCount];
    mutable std::atomic<bool> fileChanged_{false};
    mutable std::atomic<uint64_t> blockReads_{0};
};

}  // namespace tolvex
