// SPDX-License-Identifier: MIT
// NodeCache: the node records of a grid served from its file, read in
// blocks on demand and kept in a bounded number of slots, so that points
// that stay in one area make no system call at all.
//
// Any number of threads read through one cache without a lock: a slot is
// read optimistically and its sequence number tells whether a writer came
// in between (a sequence lock over atomic words).  A miss fills a slot
// under the fill mutex of its set only (one of a few, each shared by many
// sets).
//
// A child process made by fork() while other threads fill blocks gets
// every cache with no fill under way and every mutex free: fork() waits
// for the fills to end (see the fork handlers in node_cache.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "frame/error_code.h"
#include "ntv2/node_source.h"
#include "ntv2/ntv2_format.h"
#include "platform/read_only_file.h"

namespace tolvex {

// Byte range [begin, end) of one sub-grid's node records in the file.
struct NodeRecordRange {
    int64_t begin;
    int64_t end;
};

class NodeCache final : public NodeSource {
public:
    // `file` must stay open while the cache is used; its size at open
    // bounds every read.  `nodeRanges`, ascending, one per sub-grid in file
    // order, say which bytes are node records: their shifts are checked in
    // each block as it is read.  Allocates every slot now; throws
    // std::bad_alloc.
    NodeCache(const ReadOnlyFile &file, std::vector<NodeRecordRange> nodeRanges);
    ~NodeCache() override;
    NodeCache(const NodeCache &) = delete;
    NodeCache &operator=(const NodeCache &) = delete;

    // As NodeSource says, from the records of sub-grid `subGrid`'s range.
    ErrorCode nodePair(uint32_t subGrid, int64_t node, float shifts[4]) const override;
    ErrorCode cell(uint32_t subGrid, int64_t south, int64_t north, float shifts[8]) const override;

    // The latitude and longitude shifts (arc-seconds) of the node record at
    // byte `offset` and of the record after it, in that order.  Returns
    // none, or readError (20) when a record can no longer be read or its
    // block holds a node shift that no real grid has.  Once a block read
    // finds the file written to since it was opened (its size or
    // modification time changed), every later call fails with 20, for
    // blocks cached before too: old and new blocks would give points of
    // two different grids.  Safe from any number of threads; allocates
    // nothing.
    ErrorCode recordPair(int64_t offset, float shifts[4]) const;

    // The shifts nodePair() gives, for the cells of a block of points at
    // once, but only from blocks already cached.  For each lane i whose bit
    // is set in `lanes` (below 32): the pairs at southOffsets[i] and
    // southOffsets[i] + rowBytes, a cell's south-east and south-west node,
    // then its north-east and north-west, each node's latitude shift before
    // its longitude shift, as doubles into shifts[k * stride + i] for k
    // from 0 to 7.  Gives the lanes that were at hand; a lane is missing
    // (its shifts undefined) when one of its blocks is not cached or holds a
    // damaged shift, and every lane once the file has changed: nodePair()
    // then fills the block or gives the error.  Never reads the file or
    // waits.
    uint32_t cachedCells(const int64_t *southOffsets, uint32_t lanes, int64_t rowBytes,
                         double *shifts, std::size_t stride) const;

    // cachedCells() after reading the blocks of those lanes that no slot
    // holds, with one look at the file's size and modification time per
    // few blocks instead of one per block, as a batch of points can afford.
    // A lane still missing is one whose block is damaged, could not be read
    // or was evicted meanwhile; none once the file has changed.  Reads the
    // file; allocates nothing.
    uint32_t fillCells(const int64_t *southOffsets, uint32_t lanes, int64_t rowBytes,
                       double *shifts, std::size_t stride) const;

private:
    // Blocks of the file as the cache keeps them: small, so that a survey
    // job's first points read only the rows they need.
    static constexpr std::size_t blockBytes = 4096;
    static constexpr std::size_t recordsPerBlock = blockBytes / ntv2::recordSize;
    static constexpr int64_t emptyTag = -1;

    struct Slot {
        // Odd while a writer fills the slot.
        std::atomic<uint32_t> sequence{0};
        // Block index times two, plus one when the block holds a damaged
        // shift; emptyTag before the first fill.
        std::atomic<int64_t> tag{emptyTag};
        // Latitude and longitude shift of each record, as float bits.
        std::atomic<uint32_t> shifts[2 * recordsPerBlock];
    };

    // Consecutive blocks fall in consecutive sets, and each set holds two
    // blocks: the four nodes of a cell, in at most two rows of at most two
    // blocks each, never evict one another.
    struct Set {
        std::size_t nextVictim = 0;         // under the set's fill mutex
        Slot ways[2];
        unsigned char staging[blockBytes];  // under the set's fill mutex
    };
    // Set k fills under fillMutexes_[k % fillMutexCount]: fills are rare and
    // short, and fork() takes every fill mutex of every cache, which a
    // mutex per set would make hundreds.
    static constexpr std::size_t fillMutexCount = 8;
    std::mutex &fillMutexOf(std::size_t set) const { return fillMutexes_[set % fillMutexCount]; }

    ErrorCode readRecords(int64_t block, std::size_t first, std::size_t count,
                          uint32_t *shifts) const;
    // Reads and caches those of `blocks` that no slot holds, with one look
    // at the file's size and modification time per few blocks.  Once the
    // file has changed it caches nothing more; a block it cannot read it
    // leaves to readRecords(), which gives the error.
    void fillBlocks(const int64_t *blocks, std::size_t count) const;
    // Caches `length` bytes of `block` in a way of `set`, whose fill mutex
    // the caller holds.
    Slot &publish(Set &set, int64_t block, const unsigned char *bytes, std::size_t length) const;
    const Slot *cachedSlot(int64_t block) const;
    bool readCachedPair(int64_t offset, int64_t &lastBlock, const Slot *&lastSlot,
                        uint32_t shifts[4]) const;
    static bool tryRead(const Slot &slot, int64_t block, std::size_t first, std::size_t count,
                        uint32_t *shifts, bool &damaged);
    bool shiftsInRange(int64_t start, std::size_t length, const unsigned char *bytes) const;

    // Every cache of the process, so that fork() finds their mutexes.
    static void lockAllForFork();
    static void unlockAllAfterFork();
    static const bool forkHandlersRegistered_;
    void enlist();
    void delist();

    const ReadOnlyFile &file_;
    std::vector<NodeRecordRange> nodeRanges_;
    std::vector<std::unique_ptr<Set>> sets_;
    mutable std::mutex fillMutexes_[fillMutexCount];
    mutable std::atomic<bool> fileChanged_{false};
    NodeCache *previousLive_ = nullptr;  // under the list's mutex
    NodeCache *nextLive_ = nullptr;
};

}  // namespace tolvex
