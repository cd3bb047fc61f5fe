// SPDX-License-Identifier: MIT
// One of the package's Transformers as the native module holds it: its
// two systems and its grids, set up once, so that a call converts nothing
// but its points; and the rule for giving up the interpreter lock.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>

#include "engine/coordinate_system.h"
#include "engine/grid.h"
#include "engine/grid_chain.h"
#include "vgrid/vertical_grid.h"

namespace tolvex::python {

namespace py = pybind11;

// Grids in their order of priority, each point shifted by the first that
// covers it.
struct ChainHandle {
    std::shared_ptr<const GridChain> chain;
};

// A system as Python hands it over: (coordinate system, reference system,
// strip, no strip number).
using SystemNumbers = std::tuple<int, int, int, bool>;

inline CoordinateSystem systemFrom(const SystemNumbers &numbers) {
    const auto [coordSys, refSys, strip, noStrip] = numbers;
    return CoordinateSystem{static_cast<uint16_t>(coordSys), static_cast<uint16_t>(refSys),
                            static_cast<uint16_t>(strip), noStrip};
}

// A loaded quasigeoid, shared read-only.
struct QuasigeoidHandle {
    std::shared_ptr<const VerticalGrid> grid;
};

struct Transformation {
    // `sourceHeight`, `targetHeight`: the systems' height parts as
    // HeightSystem numbers (0 none, 1 +h, 2 +dhhn2016).
    Transformation(const SystemNumbers &sourceNumbers, const SystemNumbers &targetNumbers,
                   const std::optional<ChainHandle> &chain,
                   const std::optional<QuasigeoidHandle> &geoid = std::nullopt,
                   int sourceHeight = 0, int targetHeight = 0)
        : source(systemFrom(sourceNumbers)),
          target(systemFrom(targetNumbers)),
          grids(chain ? chain->chain : nullptr),
          quasigeoid(geoid ? geoid->grid : nullptr) {
        source.height = static_cast<HeightSystem>(sourceHeight);
        target.height = static_cast<HeightSystem>(targetHeight);
        if (grids)
            for (const auto &grid : grids->grids()) readsFiles = readsFiles || grid->nodesOnFile();
    }

    CoordinateSystem source;
    CoordinateSystem target;
    std::shared_ptr<const GridChain> grids;  // null: datum shifts fail with 23
    std::shared_ptr<const VerticalGrid> quasigeoid;  // null: none given
    // Some grid serves its nodes from its file: a point may wait for the disk.
    bool readsFiles = false;
};

// Arrays shorter than this are transformed with the interpreter lock held.
// Handing it over and taking it back costs more than their points, and
// while other Python threads run, taking it back waits for the switch
// interval (5 ms by default).  numpy draws its line at 500 elements.
constexpr py::ssize_t pointsWorthUnlocking = 512;

// The interpreter lock, given up while points are transformed unless
// there are too few of them to be worth it (a grid read from its file is
// always worth it).
class UnlockedFor {
public:
    UnlockedFor(const Transformation &t, py::ssize_t count) {
        if (count >= pointsWorthUnlocking || t.readsFiles) unlocked_.emplace();
    }

private:
    std::optional<py::gil_scoped_release> unlocked_;
};

}  // namespace tolvex::python
