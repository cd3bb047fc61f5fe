// SPDX-License-Identifier: MIT
// The names by which users pick a coordinate system: short names and the
// EPSG codes they already know.  One table, shared by the command-line tool
// and the Python package.
//
// Columns are always easting (or longitude) first, whatever axis order an
// EPSG definition gives.
#pragma once

#include <span>
#include <string_view>

#include "engine/coordinate_system.h"

namespace tolvex {

struct NamedSystem {
    const char *name;         // short name, e.g. "gk3"
    const char *epsgCodes;    // "EPSG:31467 EPSG:5677", or "" when none
    const char *description;  // one line of English
    CoordinateSystem system;
};

// Every named system, in the order a usage text lists them.
std::span<const NamedSystem> namedSystems();

// The system `name` names: a short name (any letter case), "EPSG:n" or the
// bare number n.  Null when nothing matches.
const NamedSystem *findSystem(std::string_view name);

// Whether the system is geographic (x longitude, y latitude, degrees).
inline bool isGeographic(const CoordinateSystem &system) {
    return system.coordSys != 2 && system.coordSys != 3;
}

}  // namespace tolvex
