// SPDX-License-Identifier: MIT
// The three example transformations: the arguments of each coordtransbeta()
// call and the texts of its page.
#pragma once

#include <cstdint>
#include <span>

#include "walkthrough/bilingual.h"

namespace tolvex::demo {

struct Example {
    BilingualLines introduction;
    // Ten lines, one per argument; the comment marker "//" begins after
    // exactly 22 characters.
    BilingualLines parameters;

    double nCoordXS;         // source easting [m] or longitude [deg]
    double nCoordYS;         // source northing [m] or latitude [deg]
    std::uint16_t nCoordSysS;
    std::uint16_t nRefSysS;
    std::uint16_t nStripS;
    std::int32_t lNoStripS;  // 0 or 1
    std::uint16_t nCoordSysT;
    std::uint16_t nRefSysT;
    std::uint16_t nStripT;
    std::int32_t lNoStripT;  // 0 or 1
};

// In the order the walkthrough shows them: Gauss-Krueger on DHDN90 to UTM
// on ETRS89, the same without strip numbers and onto strip 31, and a
// geographic WGS84 coordinate to UTM on ETRS89.
std::span<const Example> examples();

}  // namespace tolvex::demo
