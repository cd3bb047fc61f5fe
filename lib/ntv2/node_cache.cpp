// SPDX-License-Identifier: MIT
#include "ntv2/node_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/fork_handlers.h"

namespace tolvex {

using namespace ntv2;

namespace {

// 512 sets of two 4 KiB blocks: 4 MiB of the file at a time, about 4 MiB of
// memory with each set's staging buffer.
constexpr std::size_t setCount = 512;

bool inRange(float shift) { return std::fabs(shift) <= maxNodeShift; }

// The caches alive in the process.  Where fork() exists, std::mutex is
// constant-initialised and has nothing to destroy, so a grid that outlives
// static destruction at exit still finds it.
std::mutex liveCachesMutex;
constinit NodeCache *firstLiveCache = nullptr;  // under liveCachesMutex

}  // namespace

// At load, not at the first cache: fork() runs the handlers while holding
// the system's own lock over them, which a registration made under
// liveCachesMutex would wait for.
const bool NodeCache::forkHandlersRegistered_ =
    registerForkHandlers(lockAllForFork, unlockAllAfterFork, unlockAllAfterFork);

NodeCache::NodeCache(const ReadOnlyFile &file, std::vector<NodeRecordRange> nodeRanges)
    : file_(file), nodeRanges_(std::move(nodeRanges)) {
    // One allocation per set: no single block of memory larger than a set.
    sets_.reserve(setCount);
    for (std::size_t i = 0; i < setCount; ++i) sets_.push_back(std::make_unique<Set>());
    enlist();
}

NodeCache::~NodeCache() { delist(); }

void NodeCache::enlist() {
    std::lock_guard<std::mutex> guard(liveCachesMutex);
    nextLive_ = firstLiveCache;
    if (nextLive_) nextLive_->previousLive_ = this;
    firstLiveCache = this;
}

void NodeCache::delist() {
    std::lock_guard<std::mutex> guard(liveCachesMutex);
    if (previousLive_)
        previousLive_->nextLive_ = nextLive_;
    else
        firstLiveCache = nextLive_;
    if (nextLive_) nextLive_->previousLive_ = previousLive_;
}

// Before fork(): waits for every fill under way to end and keeps new ones
// from starting, so that the child gets no mutex held by a thread it does
// not have, and no slot half written.  A filling thread holds one fill
// mutex at a time and takes no other lock meanwhile, so this cannot wait
// for ever.
void NodeCache::lockAllForFork() {
    liveCachesMutex.lock();
    for (NodeCache *cache = firstLiveCache; cache; cache = cache->nextLive_)
        for (std::mutex &mutex : cache->fillMutexes_) mutex.lock();
}

// After fork(), in the parent and in the child alike.
void NodeCache::unlockAllAfterFork() {
    for (NodeCache *cache = firstLiveCache; cache; cache = cache->nextLive_)
        for (std::mutex &mutex : cache->fillMutexes_) mutex.unlock();
    liveCachesMutex.unlock();
}

ErrorCode NodeCache::nodePair(uint32_t subGrid, int64_t node, float shifts[4]) const {
    return recordPair(nodeRanges_[subGrid].begin + node * static_cast<int64_t>(recordSize), shifts);
}

ErrorCode NodeCache::recordPair(int64_t offset, float shifts[4]) const {
    if (fileChanged_.load(std::memory_order_relaxed)) [[unlikely]]
        return ErrorCode::readError;
    const int64_t block = offset / static_cast<int64_t>(blockBytes);
    const std::size_t record = static_cast<std::size_t>(offset % static_cast<int64_t>(blockBytes)) / recordSize;
    uint32_t bits[4];
    ErrorCode error;
    if (record + 1 < recordsPerBlock) {
        error = readRecords(block, record, 2, bits);
    } else {
        // The second record opens the next block.
        error = readRecords(block, record, 1, bits);
        if (error == ErrorCode::none) error = readRecords(block + 1, 0, 1, bits + 2);
    }
    if (error != ErrorCode::none) return error;
    for (int i = 0; i < 4; ++i) shifts[i] = std::bit_cast<float>(bits[i]);
    return ErrorCode::none;
}

// The slot that holds `block` at this moment, or null; tryRead() checks
// again under the slot's sequence.
const NodeCache::Slot *NodeCache::cachedSlot(int64_t block) const {
    for (const Slot &slot : sets_[static_cast<std::size_t>(block) % setCount]->ways) {
        const int64_t tag = slot.tag.load(std::memory_order_relaxed);
        if (tag >= 0 && tag >> 1 == block) return &slot;
    }
    return nullptr;
}

// One node pair from the cache, the slot of the block last read remembered
// in `lastBlock` and `lastSlot`.  Inlined into each caller: it runs four
// times per point of the lanes, where a call costs a tenth of its work.
[[gnu::always_inline]] inline bool NodeCache::readCachedPair(int64_t offset, int64_t &lastBlock,
                                                           const Slot *&lastSlot,
                                                           uint32_t shifts[4]) const {
    // Offsets are never negative: unsigned arithmetic divides by shifts.
    const auto at = static_cast<uint64_t>(offset);
    const auto block = static_cast<int64_t>(at / blockBytes);
    const std::size_t record = (at % blockBytes) / recordSize;
    if (block != lastBlock) {
        lastBlock = block;
        lastSlot = cachedSlot(block);
    }
    if (!lastSlot) return false;
    bool damaged = false;
    if (record + 1 < recordsPerBlock) {
        // Both records in the slot: tryRead() for two records, where a tag
        // of exactly twice the block says "this block, undamaged".
        const Slot &slot = *lastSlot;
        const uint32_t before = slot.sequence.load(std::memory_order_acquire);
        if (before & 1u || slot.tag.load(std::memory_order_acquire) != block * 2) return false;
        // Four words, written out: a loop over atomics stays a loop.
        const std::atomic<uint32_t> *words = slot.shifts + 2 * record;
        shifts[0] = words[0].load(std::memory_order_acquire);
        shifts[1] = words[1].load(std::memory_order_acquire);
        shifts[2] = words[2].load(std::memory_order_acquire);
        shifts[3] = words[3].load(std::memory_order_acquire);
        return slot.sequence.load(std::memory_order_relaxed) == before;
    }
    // The second record opens the next block.
    if (!tryRead(*lastSlot, block, record, 1, shifts, damaged) || damaged) return false;
    const Slot *next = cachedSlot(block + 1);
    return next && tryRead(*next, block + 1, 0, 1, shifts + 2, damaged) && !damaged;
}

ErrorCode NodeCache::cell(uint32_t subGrid, int64_t south, int64_t north, float shifts[8]) const {
    const int64_t first = nodeRanges_[subGrid].begin;
    const int64_t southAt = first + south * static_cast<int64_t>(recordSize);
    const int64_t northAt = first + north * static_cast<int64_t>(recordSize);
    if (!fileChanged_.load(std::memory_order_relaxed)) {
        int64_t lastBlock = emptyTag;
        const Slot *lastSlot = nullptr;
        uint32_t bits[8];
        if (readCachedPair(southAt, lastBlock, lastSlot, bits) &&
            readCachedPair(northAt, lastBlock, lastSlot, bits + 4)) {
            for (int i = 0; i < 8; ++i) shifts[i] = std::bit_cast<float>(bits[i]);
            return ErrorCode::none;
        }
        // A cell new to the cache mostly lacks its south row's block and its
        // north row's: read together, with one look at the file for both.
        int64_t blocks[4];
        std::size_t missing = 0;
        for (const int64_t at : {southAt, southAt + static_cast<int64_t>(recordSize), northAt,
                                 northAt + static_cast<int64_t>(recordSize)}) {
            const int64_t block = at / static_cast<int64_t>(blockBytes);
            if (!cachedSlot(block) && std::find(blocks, blocks + missing, block) == blocks + missing)
                blocks[missing++] = block;
        }
        if (missing > 1) fillBlocks(blocks, missing);
    }
    // Damaged blocks, read errors and a changed file give their errors here.
    const ErrorCode error = recordPair(southAt, shifts);
    return error != ErrorCode::none ? error : recordPair(northAt, shifts + 4);
}

uint32_t NodeCache::cachedCells(const int64_t *southOffsets, uint32_t lanes, int64_t rowBytes,
                                double *shifts, std::size_t stride) const {
    if (fileChanged_.load(std::memory_order_relaxed)) return 0;
    // The lanes' cells mostly lie in few blocks, often one: a block's slot
    // is looked up once for a run of reads in it.
    int64_t lastBlock = emptyTag;
    const Slot *lastSlot = nullptr;
    uint32_t found = 0;
    for (; lanes != 0; lanes &= lanes - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(lanes));
        uint32_t bits[8];
        if (!readCachedPair(southOffsets[i], lastBlock, lastSlot, bits) ||
            !readCachedPair(southOffsets[i] + rowBytes, lastBlock, lastSlot, bits + 4))
            continue;
        for (std::size_t k = 0; k < 8; ++k) shifts[k * stride + i] = std::bit_cast<float>(bits[k]);
        found |= uint32_t{1} << i;
    }
    return found;
}

// A sequence lock without standalone fences (which ThreadSanitizer cannot
// follow): the writer stores every word with release order after making the
// sequence odd, and the reader loads every word with acquire order.  A word
// from a writer's fill therefore makes the reader's second look at the
// sequence see that fill, and the copy is discarded.  Both orders cost
// nothing extra on x86.
bool NodeCache::tryRead(const Slot &slot, int64_t block, std::size_t first, std::size_t count,
                        uint32_t *shifts, bool &damaged) {
    const uint32_t before = slot.sequence.load(std::memory_order_acquire);
    if (before & 1u) return false;
    const int64_t tag = slot.tag.load(std::memory_order_acquire);
    if (tag < 0 || tag >> 1 != block) return false;
    for (std::size_t i = 0; i < 2 * count; ++i)
        shifts[i] = slot.shifts[2 * first + i].load(std::memory_order_acquire);
    if (slot.sequence.load(std::memory_order_relaxed) != before) return false;
    damaged = (tag & 1) != 0;
    return true;
}

ErrorCode NodeCache::readRecords(int64_t block, std::size_t first, std::size_t count,
                                 uint32_t *shifts) const {
    const std::size_t setIndex = static_cast<std::size_t>(block) % setCount;
    Set &set = *sets_[setIndex];
    bool damaged = false;
    // The way that holds the block, chosen without a branch: which of the
    // two it is changes from row to row, and a mispredicted jump cost more
    // than a look at both tags.
    const bool second = set.ways[1].tag.load(std::memory_order_relaxed) >> 1 == block;
    if (tryRead(set.ways[second ? 1 : 0], block, first, count, shifts, damaged))
        return damaged ? ErrorCode::readError : ErrorCode::none;

    std::lock_guard<std::mutex> guard(fillMutexOf(setIndex));
    // Another thread may have filled the block while this one waited; and
    // with no writer running, a read that failed for a writer succeeds now.
    for (const Slot &slot : set.ways) {
        if (tryRead(slot, block, first, count, shifts, damaged))
            return damaged ? ErrorCode::readError : ErrorCode::none;
    }

    const int64_t start = block * static_cast<int64_t>(blockBytes);
    if (start >= file_.size()) return ErrorCode::readError;
    const std::size_t length =
        static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(blockBytes), file_.size() - start));
    const bool complete = file_.readAt(start, set.staging, length) == length;
    // Asked after the read: a write that the block may have met has changed
    // the file's modification time by then.  Nothing of a changed file is
    // served any more, so no point mixes its new blocks with old ones.
    if (fileChanged_.load(std::memory_order_relaxed) || file_.changedSinceOpen()) {
        fileChanged_.store(true, std::memory_order_relaxed);
        return ErrorCode::readError;
    }
    // A short read with the size unchanged: a read error.  Nothing is
    // cached then, so no record of it is ever served.
    if (!complete) return ErrorCode::readError;
    const Slot &slot = publish(set, block, set.staging, length);

    // Only this thread writes the set now: the read cannot fail.
    tryRead(slot, block, first, count, shifts, damaged);
    return damaged ? ErrorCode::readError : ErrorCode::none;
}

NodeCache::Slot &NodeCache::publish(Set &set, int64_t block, const unsigned char *bytes,
                                    std::size_t length) const {
    const int64_t start = block * static_cast<int64_t>(blockBytes);
    const bool damaged = !shiftsInRange(start, length, bytes);
    Slot &slot = set.ways[set.nextVictim];
    set.nextVictim ^= 1;
    const uint32_t sequence = slot.sequence.load(std::memory_order_relaxed);
    slot.sequence.store(sequence + 1, std::memory_order_relaxed);
    slot.tag.store(block * 2 + (damaged ? 1 : 0), std::memory_order_release);
    const std::size_t records = length / recordSize;
    for (std::size_t r = 0; r < records; ++r) {
        slot.shifts[2 * r].store(readUint32(bytes, r * recordSize + latShiftValue),
                                 std::memory_order_release);
        slot.shifts[2 * r + 1].store(readUint32(bytes, r * recordSize + lonShiftValue),
                                     std::memory_order_release);
    }
    slot.sequence.store(sequence + 2, std::memory_order_release);
    return slot;
}

uint32_t NodeCache::fillCells(const int64_t *southOffsets, uint32_t lanes, int64_t rowBytes,
                              double *shifts, std::size_t stride) const {
    // The blocks of the lanes' four records pairs, each once.
    int64_t blocks[4 * 32];
    std::size_t count = 0;
    for (uint32_t left = lanes; left != 0; left &= left - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(left));
        for (const int64_t offset : {southOffsets[i], southOffsets[i] + rowBytes}) {
            for (const int64_t at : {offset, offset + static_cast<int64_t>(recordSize)}) {
                const int64_t block = at / static_cast<int64_t>(blockBytes);
                if (std::find(blocks, blocks + count, block) == blocks + count)
                    blocks[count++] = block;
            }
        }
    }
    fillBlocks(blocks, count);
    return cachedCells(southOffsets, lanes, rowBytes, shifts, stride);
}

void NodeCache::fillBlocks(const int64_t *blocks, std::size_t count) const {
    // Read in groups, the file's size and modification time asked once per
    // group after its reads: a look costs a system call, as much as a read.
    constexpr std::size_t group = 8;
    unsigned char bytes[group][blockBytes];
    for (std::size_t first = 0; first < count; first += group) {
        const std::size_t n = std::min(group, count - first);
        std::size_t lengths[group] = {};
        for (std::size_t k = 0; k < n; ++k) {
            const int64_t block = blocks[first + k];
            const int64_t start = block * static_cast<int64_t>(blockBytes);
            if (cachedSlot(block) || start < 0 || start >= file_.size()) continue;
            const auto length = static_cast<std::size_t>(
                std::min<int64_t>(static_cast<int64_t>(blockBytes), file_.size() - start));
            // A short read caches nothing: the per-point code meets it again.
            if (file_.readAt(start, bytes[k], length) == length) lengths[k] = length;
        }
        if (fileChanged_.load(std::memory_order_relaxed) || file_.changedSinceOpen()) {
            fileChanged_.store(true, std::memory_order_relaxed);
            return;
        }
        for (std::size_t k = 0; k < n; ++k) {
            if (lengths[k] == 0) continue;
            const int64_t block = blocks[first + k];
            const std::size_t setIndex = static_cast<std::size_t>(block) % setCount;
            std::lock_guard<std::mutex> guard(fillMutexOf(setIndex));
            // Another thread may have filled it meanwhile.
            if (!cachedSlot(block)) publish(*sets_[setIndex], block, bytes[k], lengths[k]);
        }
    }
}

bool NodeCache::shiftsInRange(int64_t start, std::size_t length, const unsigned char *bytes) const {
    const int64_t end = start + static_cast<int64_t>(length);
    // The first sub-grid whose records reach into the block, then every one
    // that begins inside it.
    auto range = std::partition_point(nodeRanges_.begin(), nodeRanges_.end(),
                                      [start](const NodeRecordRange &r) { return r.end <= start; });
    for (; range != nodeRanges_.end() && range->begin < end; ++range) {
        const int64_t from = std::max(range->begin, start);
        const int64_t to = std::min(range->end, end);
        for (int64_t offset = from; offset + static_cast<int64_t>(recordSize) <= to;
             offset += static_cast<int64_t>(recordSize)) {
            const std::size_t at = static_cast<std::size_t>(offset - start);
            if (!inRange(readFloat(bytes, at + latShiftValue)) ||
                !inRange(readFloat(bytes, at + lonShiftValue)))
                return false;
        }
    }
    return true;
}

}  // namespace tolvex
