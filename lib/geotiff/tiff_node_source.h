// SPDX-License-Identifier: MIT
// TiffNodeSource: the nodes of a GeoTIFF grid too large for memory, served
// from its file: blocks (tiles or strips) decoded on demand and kept, up to
// a budget of memory, in slots that any number of threads share, so that a
// block is decoded once for as long as the budget holds it, in whatever
// order the points come.
//
// Readers take no lock: a table gives each block's slot, and a sequence
// lock per slot tells whether a writer came in between.  A miss decodes
// outside every lock the readers or other decodes need, with one of a few
// libtiff handles on the same open file (a handle serves one thread at a
// time); a second thread that wants a block being decoded waits for that
// decode instead of repeating it.  When every slot is taken, the slot
// least recently read (by the clock: a bit per slot that reads set and the
// hand clears) holds the next block.
//
// A child process made by fork() while other threads decode gets every
// source with no decode under way and every mutex free: fork() waits for
// the decodes to end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "geotiff/geotiff_grid.h"
#include "geotiff/tiff_file.h"
#include "ntv2/node_source.h"
#include "vgrid/vertical_grid.h"

namespace tolvex {

class TiffNodeSource final : public NodeSource {
public:
    // No block (tile or strip) of a grid served from its file may hold more
    // nodes inside its image: a few slots of them, at the least, are kept.
    static constexpr std::size_t largestBlockNodes = std::size_t{1} << 20;

    // `file` open (its handle becomes the first decoder's); `rasters`, one
    // per sub-grid in sub-grid order, checked as the load checks them, each
    // with blocks of at most largestBlockNodes nodes inside the image.  `budgetBytes` bounds the slots' memory; at
    // least fewestSlots slots are kept whatever it says.  Allocates the
    // table of blocks and the first slots now; throws std::bad_alloc.
    TiffNodeSource(std::unique_ptr<TiffFile> file, std::vector<TiffRaster> rasters,
                   std::size_t budgetBytes = geoTiffBlockBudgetBytes);
    ~TiffNodeSource() override;
    TiffNodeSource(const TiffNodeSource &) = delete;
    TiffNodeSource &operator=(const TiffNodeSource &) = delete;

    // As NodeSource says, except that a miss may allocate a slot (up to the
    // budget; without memory for one it takes a slot in use) or a libtiff
    // handle.  A block that cannot be decoded, or holds a value that is no
    // shift, fails every point that needs it with 20; once a decode finds
    // the file written to since the load, every later call fails with 20.
    ErrorCode nodePair(uint32_t subGrid, int64_t node, float shifts[4]) const override;
    ErrorCode cell(uint32_t subGrid, int64_t south, int64_t north, float shifts[8]) const override;

    // How many blocks were decoded since the load, and how many slots and
    // libtiff handles there are now: what tests and benchmarks look at.
    uint64_t decodes() const { return decodes_.load(std::memory_order_relaxed); }
    std::size_t slotsInUse() const;
    std::size_t handles() const;

    static constexpr std::size_t fewestSlots = 4;

private:
    // A node of the image: its block, by number over all sub-grids, and its
    // index among the block's kept nodes.
    struct Place {
        int64_t block;
        uint32_t rasterBlock;
        uint32_t index;
    };
    struct Slot {
        std::atomic<uint32_t> sequence{0};  // odd while a writer fills the slot
        std::atomic<int64_t> block{-1};     // the block it holds
        std::atomic<bool> recent{false};    // read since the clock's hand passed
        // Latitude, longitude shift of each kept node, as float bits;
        // allocated by the decode that first takes the slot (null when no
        // memory was left for it).
        std::unique_ptr<std::atomic<uint32_t>[]> shifts;
        bool reserved = false;  // under cacheMutex_: a decode is filling it
    };
    // A libtiff handle and the space a decode needs.  `busy` is held for
    // the whole decode: who waits for that decode waits on it.
    struct Decoder {
        std::unique_ptr<TiffFile> file;
        std::vector<unsigned char> staging;
        std::vector<float> lat, lon;
        std::mutex busy;
        bool idle = true;  // under cacheMutex_
    };
    struct InFlight {
        int64_t block;
        Decoder *decoder;
    };

    Place placeOf(const TiffRaster &r, int64_t base, uint32_t x, uint32_t y) const;
    // Reads `count` nodes of `place.block` at the indices given into
    // `bits` (latitude and longitude bits each): from its slot, or by
    // decoding the block.
    ErrorCode readNodes(uint32_t subGrid, const Place &place, const uint32_t *indices,
                        std::size_t count, uint32_t *bits) const;
    bool readCached(int64_t block, const uint32_t *indices, std::size_t count, uint32_t *bits) const;
    // A miss: waits for a decode of the block already under way, or decodes
    // it; `decodedHere` then says the values are in `bits`.
    ErrorCode fill(uint32_t subGrid, const Place &place, const uint32_t *indices,
                   std::size_t count, uint32_t *bits, bool &decodedHere) const;
    // Under cacheMutex_: a slot to fill, or null when every slot is being
    // filled: one never used while the budget allows (`fresh`: its memory
    // is still to be had), else the clock's choice.
    Slot *takeSlot(bool &fresh) const;
    Decoder *takeDecoder() const;
    // Under cacheMutex_: the end of a decode by `decoder` into `slot`.
    void release(Slot &slot, Decoder &decoder) const;
    void writeSlot(Slot &slot, int64_t block, const Decoder &decoder, std::size_t nodes) const;
    // Waits, without cacheMutex_ (which `lock` holds on return again), for
    // the decode of `decoder` to end.
    static void waitFor(Decoder &decoder, std::unique_lock<std::mutex> &lock);

    static void lockAllForFork();
    static void unlockAllAfterFork();
    static const bool forkHandlersRegistered_;

    std::vector<TiffRaster> rasters_;
    std::vector<int64_t> blockBase_;  // the number of each sub-grid's first block
    std::size_t slotNodes_ = 0;       // kept nodes of the largest block
    std::size_t stagingBytes_ = 0;    // staging of the largest decode

    // Each block's slot, or -1.
    std::unique_ptr<std::atomic<int32_t>[]> slotOfBlock_;
    std::atomic<int32_t> &slotOf(int64_t block) const {
        return slotOfBlock_[static_cast<std::size_t>(block)];
    }
    std::unique_ptr<Slot[]> slots_;
    // Under cacheMutex_: how many slots there may be (fewer once memory for
    // one was lacking), how many have their memory, the clock's hand, and
    // how many decoders there may be.
    mutable std::size_t slotCount_ = 0;
    mutable std::size_t slotsTaken_ = 0;
    mutable std::size_t hand_ = 0;
    mutable std::size_t mostDecoders_ = 1;
    mutable std::vector<std::unique_ptr<Decoder>> decoders_;  // under cacheMutex_
    mutable std::vector<InFlight> inFlight_;                  // under cacheMutex_
    mutable std::mutex cacheMutex_;
    mutable std::atomic<bool> fileChanged_{false};
    mutable std::atomic<uint64_t> decodes_{0};
    TiffNodeSource *previousLive_ = nullptr;  // under the list's mutex
    TiffNodeSource *nextLive_ = nullptr;
};

// A vertical grid's nodes through the decoded-block cache of horizontal
// grids, which counts a row's nodes from the east and gives each node's
// one sample as both its shifts.
class TiffVerticalSource final : public VerticalNodeSource {
public:
    TiffVerticalSource(std::unique_ptr<TiffFile> file, const TiffRaster &raster,
                       std::size_t budgetBytes)
        : width_(raster.width), source_(std::move(file), {raster}, budgetBytes) {}

    ErrorCode cell(uint64_t south, uint64_t north, float values[4]) const override {
        // Node k of a row from the west is node width - 1 - k from the
        // east, so the pair from the east at width - 2 - k is k + 1, k.
        const auto fromEast = [this](uint64_t node) {
            const uint64_t column = node % width_;
            return static_cast<int64_t>(node - column + (width_ - 2 - column));
        };
        float shifts[8];
        const ErrorCode error = source_.cell(0, fromEast(south), fromEast(north), shifts);
        if (error != ErrorCode::none) return error;
        values[0] = shifts[2], values[1] = shifts[0], values[2] = shifts[6], values[3] = shifts[4];
        return ErrorCode::none;
    }
    const TiffNodeSource &blocks() const { return source_; }

private:
    uint64_t width_;
    TiffNodeSource source_;
};

}  // namespace tolvex
