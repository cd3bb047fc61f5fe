// SPDX-License-Identifier: MIT
#include "vgrid/gtx_node_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vgrid/vertical_formats.h"

namespace tolvex {

GtxNodeCache::GtxNodeCache(std::unique_ptr<ReadOnlyFile> file, uint64_t nodes, std::size_t slots)
    : file_(std::move(file)),
      nodes_(nodes),
      slotCount_(std::max<std::size_t>(slots, 1)),
      slots_(new Slot[slotCount_]) {}

bool GtxNodeCache::tryRead(const Slot &slot, uint64_t block, std::size_t first, std::size_t count,
                           uint32_t *bits, bool &damaged) {
    const uint32_t before = slot.sequence.load(std::memory_order_acquire);
    if (before & 1u) return false;
    // Acquire loads rather than a fence (which the thread sanitizer does
    // not follow): a value of a fill under way also brings its odd
    // sequence number, which the last load then sees.
    const int64_t tag = slot.tag.load(std::memory_order_acquire);
    if (tag < 0 || static_cast<uint64_t>(tag >> 1) != block) return false;
    for (std::size_t i = 0; i < count; ++i)
        bits[i] = slot.values[first + i].load(std::memory_order_acquire);
    if (slot.sequence.load(std::memory_order_relaxed) != before) return false;
    damaged = (tag & 1) != 0;
    return true;
}

ErrorCode GtxNodeCache::readNodes(uint64_t block, std::size_t first, std::size_t count,
                                  uint32_t *bits) const {
    const std::size_t index = static_cast<std::size_t>(block % slotCount_);
    Slot &slot = slots_[index];
    bool damaged = false;
    if (tryRead(slot, block, first, count, bits, damaged))
        return damaged ? ErrorCode::readError : ErrorCode::none;

    std::lock_guard<std::mutex> lock(fillMutexes_[index % fillMutexCount]);
    // Another thread may have filled it meanwhile.
    if (tryRead(slot, block, first, count, bits, damaged))
        return damaged ? ErrorCode::readError : ErrorCode::none;
    if (fileChanged_.load(std::memory_order_relaxed)) return ErrorCode::readError;
    const uint64_t firstNode = block * nodesPerBlock;
    const std::size_t length =
        static_cast<std::size_t>(std::min<uint64_t>(nodesPerBlock, nodes_ - firstNode)) * 4;
    unsigned char bytes[blockBytes];
    const std::size_t got =
        file_->readAt(static_cast<int64_t>(gtx::headerBytes + firstNode * 4), bytes, length);
    blockReads_.fetch_add(1, std::memory_order_relaxed);
    // Asked after the read: a write the block may have met has changed the
    // file's modification time by then.  Old blocks beside new ones would
    // give points of two different grids, so nothing is cached any more.
    if (file_->changedSinceOpen()) {
        fileChanged_.store(true, std::memory_order_relaxed);
        return ErrorCode::readError;
    }
    if (got != length) return ErrorCode::readError;
    uint32_t decoded[nodesPerBlock];
    bool blockDamaged = false;
    for (std::size_t i = 0; i < length / 4; ++i) {
        const unsigned char *at = bytes + 4 * i;
        const uint32_t raw = uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 |
                             uint32_t{at[2]} << 8 | uint32_t{at[3]};
        float value;
        std::memcpy(&value, &raw, sizeof value);
        // The marker and the range as the reader in memory takes them.
        if (std::fabs(value - gtx::noValue) < 1e-4f) value = std::nanf("");
        if (!std::isnan(value) && !(std::fabs(value) < 1000.0f)) blockDamaged = true;
        std::memcpy(&decoded[i], &value, sizeof value);
    }
    const uint32_t sequence = slot.sequence.load(std::memory_order_relaxed);
    slot.sequence.store(sequence + 1, std::memory_order_relaxed);
    slot.tag.store(static_cast<int64_t>(block) * 2 + (blockDamaged ? 1 : 0),
                   std::memory_order_release);
    for (std::size_t i = 0; i < length / 4; ++i)
        slot.values[i].store(decoded[i], std::memory_order_release);
    slot.sequence.store(sequence + 2, std::memory_order_release);
    if (blockDamaged) return ErrorCode::readError;
    std::copy_n(decoded + first, count, bits);
    return ErrorCode::none;
}

ErrorCode GtxNodeCache::nodePair(uint64_t node, float values[2]) const {
    uint32_t bits[2];
    const uint64_t block = node / nodesPerBlock;
    const auto first = static_cast<std::size_t>(node % nodesPerBlock);
    ErrorCode error;
    if (first + 1 < nodesPerBlock) {
        error = readNodes(block, first, 2, bits);
    } else {
        error = readNodes(block, first, 1, bits);
        if (error == ErrorCode::none) error = readNodes(block + 1, 0, 1, bits + 1);
    }
    if (error != ErrorCode::none) return error;
    std::memcpy(values, bits, sizeof bits);
    return ErrorCode::none;
}

ErrorCode GtxNodeCache::cell(uint64_t south, uint64_t north, float values[4]) const {
    // Blocks cached before a change fail too: the file is no longer the one
    // loaded.
    if (fileChanged_.load(std::memory_order_relaxed)) return ErrorCode::readError;
    const ErrorCode error = nodePair(south, values);
    return error != ErrorCode::none ? error : nodePair(north, values + 2);
}

}  // namespace tolvex
