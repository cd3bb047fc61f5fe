// SPDX-License-Identifier: MIT
#include "gis/layer_systems.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace tolvex::cli::gis {

namespace {

uint16_t datumOf(const CoordinateSystem &system) {
    return system.refSys == 10 ? 163 : system.refSys;  // WGS84 is handled as ETRS89
}

bool sameSystem(const CoordinateSystem &a, const CoordinateSystem &b) {
    return a.coordSys == b.coordSys && datumOf(a) == datumOf(b) && a.strip == b.strip &&
           a.noStrip == b.noStrip;
}

// Whether the user's `given` system may convert data declared as `declared`.
bool agrees(const CoordinateSystem &given, const CoordinateSystem &declared) {
    if (sameSystem(given, declared)) return true;
    // A natural strip reads the strip number from the easting: every strip of
    // its family that writes the number there is data it reads.
    return given.strip == 0 && !isGeographic(given) && given.coordSys == declared.coordSys &&
           datumOf(given) == datumOf(declared) && !declared.noStrip;
}

std::string quoted(const std::string &name) { return "\"" + name + "\""; }

// A GeoPackage says "no CRS" with two rows of its own, which GDAL hands
// over as CRSs of these names.
bool isUndefined(const OGRSpatialReference &crs) {
    const char *name = crs.GetName();
    return name &&
           (EQUAL(name, "Undefined geographic SRS") || EQUAL(name, "Undefined cartesian SRS"));
}

}  // namespace

bool sameDatum(const CoordinateSystem &a, const CoordinateSystem &b) {
    return datumOf(a) == datumOf(b);
}

bool isWgs84Geographic(const CoordinateSystem &system) {
    return isGeographic(system) && datumOf(system) == 163;
}

bool holdsTheCrs(const OGRSpatialReference &written, const OGRSpatialReference &wanted) {
    const int writtenCode = epsgCodeOf(written), wantedCode = epsgCodeOf(wanted);
    // A CRS that cannot be identified is given the benefit of the doubt.
    if (writtenCode == 0 || writtenCode == wantedCode) return true;
    auto wgs84Degrees = [](int code) { return code == 4326 || code == 4258; };
    return wgs84Degrees(writtenCode) && wgs84Degrees(wantedCode);
}

const NamedSystem *namedSystemOf(const CoordinateSystem &system) {
    for (const NamedSystem &entry : namedSystems()) {
        const CoordinateSystem &s = entry.system;
        if (s.coordSys == system.coordSys && s.refSys == system.refSys && s.strip == system.strip &&
            s.noStrip == system.noStrip)
            return &entry;
    }
    return nullptr;
}

bool crsOf(const NamedSystem &system, OGRSpatialReference &crs) {
    // "EPSG:31467 EPSG:5677": the first code.
    if (std::strncmp(system.epsgCodes, "EPSG:", 5) != 0) return false;
    if (crs.importFromEPSG(std::atoi(system.epsgCodes + 5)) != OGRERR_NONE) return false;
    crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return true;
}

HeightSystem heightOfCrs(const OGRSpatialReference *crs) {
    if (!crs || crs->IsEmpty()) return HeightSystem::none;
    if (crs->IsCompound()) {
        const char *authority = crs->GetAuthorityName("COMPD_CS|VERT_CS");
        const char *code = crs->GetAuthorityCode("COMPD_CS|VERT_CS");
        return authority && code && EQUAL(authority, "EPSG") && std::atoi(code) == 7837
                   ? HeightSystem::dhhn2016
                   : HeightSystem::none;
    }
    return crs->IsGeographic() && crs->GetAxesCount() == 3 && epsgCodeOf(*crs) == 4937
               ? HeightSystem::ellipsoidal
               : HeightSystem::none;
}

bool crsWithHeightsOf(const NamedSystem &system, HeightSystem height, OGRSpatialReference &crs) {
    if (height == HeightSystem::none) return crsOf(system, crs);
    if (std::strncmp(system.epsgCodes, "EPSG:", 5) != 0) return false;
    const int plan = std::atoi(system.epsgCodes + 5);
    std::string name;
    if (height == HeightSystem::dhhn2016) name = "EPSG:" + std::to_string(plan) + "+7837";
    else if (plan == 4258) name = "EPSG:4937";
    else return false;
    if (crs.SetFromUserInput(name.c_str()) != OGRERR_NONE) return false;
    crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return true;
}

int epsgCodeOf(const OGRSpatialReference &crs) {
    OGRSpatialReference horizontal(crs);
    if (horizontal.IsCompound()) horizontal.StripVertical();
    auto codeOf = [](const OGRSpatialReference &srs) {
        const char *authority = srs.GetAuthorityName(nullptr);
        const char *code = srs.GetAuthorityCode(nullptr);
        if (!authority || !code) return 0;
        if (EQUAL(authority, "EPSG")) return std::atoi(code);
        // OGC:CRS84 is WGS84 longitude first, the order the files hold anyway.
        if (EQUAL(authority, "OGC") && EQUAL(code, "CRS84")) return 4326;
        return 0;
    };
    if (const int code = codeOf(horizontal)) return code;
    horizontal.AutoIdentifyEPSG();
    if (const int code = codeOf(horizontal)) return code;
    std::unique_ptr<OGRSpatialReference, void (*)(OGRSpatialReference *)> match(
        horizontal.FindBestMatch(90, "EPSG"), [](OGRSpatialReference *srs) {
            if (srs) srs->Release();
        });
    return match ? codeOf(*match) : 0;
}

std::string crsDescription(const OGRSpatialReference &crs) {
    const char *name = crs.GetName();
    const std::string named = name ? name : "unnamed CRS";
    const int code = epsgCodeOf(crs);
    return code != 0 ? "EPSG:" + std::to_string(code) + " (" + named + ")" : quoted(named);
}

SourceChoice chooseSource(const std::string &layerName, const OGRSpatialReference *layerCrs,
                          bool wgs84Assumed, const NamedSystem *given) {
    const std::string layer = "layer " + quoted(layerName);
    if (!layerCrs || layerCrs->IsEmpty() || isUndefined(*layerCrs)) {
        if (given) return {given, {}};
        return {nullptr, layer + " has no CRS: name its system with --from"};
    }
    int code = epsgCodeOf(*layerCrs);
    // ETRS89's 3D CRS: the plan system of etrs89, with its heights.
    if (code == 4937) code = 4258;
    const NamedSystem *declared =
        code != 0 ? findSystem("EPSG:" + std::to_string(code)) : nullptr;
    if (!given) {
        if (declared) return {declared, {}};
        if (code != 0)
            return {nullptr, layer + " is in " + crsDescription(*layerCrs) +
                                 ", which is not one of the systems tolvex converts "
                                 "(tolvex --help lists them)"};
        return {nullptr, "the CRS of " + layer + ", " + crsDescription(*layerCrs) +
                             ", is not one tolvex recognises: name its system with --from"};
    }
    if (code == 0 || (wgs84Assumed && code == 4326)) return {given, {}};
    if (declared && agrees(given->system, declared->system)) return {given, {}};
    return {nullptr, std::string("--from ") + given->name + " contradicts the CRS of " + layer +
                         ", " + crsDescription(*layerCrs)};
}

}  // namespace tolvex::cli::gis
