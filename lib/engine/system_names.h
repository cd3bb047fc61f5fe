// SPDX-License-Identifier: MIT
// The names by which users pick a coordinate system: short names and the
// EPSG codes they already know.  One table, shared by the command-line tool
// and the Python package.
//
// Columns are always easting (or longitude) first, whatever axis order an
// EPSG definition gives.
#pragma once

#include <span>
#include <string>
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

// A system with its height part: a name findSystem() takes, alone or
// followed by "+h" (ETRS89 ellipsoidal heights) or "+dhhn2016" (DHHN2016
// normal heights), any letter case; the EPSG codes of the 3D system
// EPSG:4937 (etrs89+h) and of compounds "EPSG:<plan>+7837" (plan+dhhn2016).
struct SystemLookup {
    CoordinateSystem system;
    const NamedSystem *plan = nullptr;  // the plan part's entry; null when refused
    // Why a name that reads as a system is refused (a DHDN system with a
    // height part), else empty.
    std::string refusal;
};
// Null `plan` and an empty refusal: nothing matches.
SystemLookup lookUpSystem(std::string_view name);

// The name of a height part ("", "+h", "+dhhn2016").
const char *heightSuffix(HeightSystem height);

// The systems with height parts as a usage text lists them: name, EPSG
// spellings, description.
struct NamedHeight {
    const char *suffix;
    const char *epsgSpellings;
    const char *description;
};
std::span<const NamedHeight> namedHeights();

// Whether the system is geographic (x longitude, y latitude, degrees).
inline bool isGeographic(const CoordinateSystem &system) {
    return system.coordSys != 2 && system.coordSys != 3;
}

}  // namespace tolvex
