// SPDX-License-Identifier: MIT
#include "engine/system_names.h"

#include <cctype>
#include <charconv>
#include <string>

namespace tolvex {

namespace {

constexpr uint16_t gk = 2, utm = 3, geographic = 6;
constexpr uint16_t dhdn90 = 162, etrs89 = 163, wgs84 = 10;

// Gauss-Krueger eastings always carry their strip number in the millions;
// forcing a strip only chooses the meridian.  UTM 25832/25833 give the
// easting without its zone, 4647/5650 with it, as German cadastre data
// carries it.
constexpr NamedSystem systems[] = {
    {"gk", "", "Gauss-Krueger on DHDN90, natural strip (strip number in the easting)",
     {gk, dhdn90, 0, false}},
    {"gk2", "EPSG:31466 EPSG:5676", "Gauss-Krueger on DHDN90, strip 2 (meridian 6 E)",
     {gk, dhdn90, 2, false}},
    {"gk3", "EPSG:31467 EPSG:5677", "Gauss-Krueger on DHDN90, strip 3 (meridian 9 E)",
     {gk, dhdn90, 3, false}},
    {"gk4", "EPSG:31468 EPSG:5678", "Gauss-Krueger on DHDN90, strip 4 (meridian 12 E)",
     {gk, dhdn90, 4, false}},
    {"gk5", "EPSG:31469 EPSG:5679", "Gauss-Krueger on DHDN90, strip 5 (meridian 15 E)",
     {gk, dhdn90, 5, false}},
    {"utm", "", "UTM on ETRS89, natural zone (zone number in the easting)",
     {utm, etrs89, 0, false}},
    {"utm32", "EPSG:25832", "UTM zone 32 on ETRS89, easting without zone number",
     {utm, etrs89, 32, true}},
    {"utm33", "EPSG:25833", "UTM zone 33 on ETRS89, easting without zone number",
     {utm, etrs89, 33, true}},
    {"utm32z", "EPSG:4647", "UTM zone 32 on ETRS89, zone number in the easting (32xxxxxx)",
     {utm, etrs89, 32, false}},
    {"utm33z", "EPSG:5650", "UTM zone 33 on ETRS89, zone number in the easting (33xxxxxx)",
     {utm, etrs89, 33, false}},
    {"dhdn", "EPSG:4314", "geographic DHDN90: longitude, latitude in degrees",
     {geographic, dhdn90, 0, false}},
    {"etrs89", "EPSG:4258", "geographic ETRS89: longitude, latitude in degrees",
     {geographic, etrs89, 0, false}},
    {"wgs84", "EPSG:4326", "geographic WGS84 (handled as ETRS89): longitude, latitude",
     {geographic, wgs84, 0, false}},
};

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Whether the blank-separated list `codes` holds "EPSG:<digits>".
bool listsCode(std::string_view codes, std::string_view digits) {
    while (!codes.empty()) {
        const std::size_t end = codes.find(' ');
        std::string_view code = codes.substr(0, end);
        if (code.substr(5) == digits) return true;
        if (end == std::string_view::npos) break;
        codes.remove_prefix(end + 1);
    }
    return false;
}

constexpr NamedHeight heights[] = {
    {"+h", "EPSG:4937 (etrs89+h)",
     "ellipsoidal heights on ETRS89 (GRS80), as GNSS gives them, metres"},
    {"+dhhn2016", "EPSG:<plan>+7837, e.g. EPSG:25832+7837, EPSG:4258+7837",
     "DHHN2016 normal heights through the quasigeoid GCG2016, metres"},
};

// The 3D system that names a plan system and its height at once.
constexpr unsigned etrs89Geographic3d = 4937;
// DHHN2016 height, the vertical part of German compound systems.
constexpr unsigned dhhn2016Height = 7837;

bool isDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::span<const NamedSystem> namedSystems() { return systems; }

std::span<const NamedHeight> namedHeights() { return heights; }

const char *heightSuffix(HeightSystem height) {
    switch (height) {
    case HeightSystem::ellipsoidal: return "+h";
    case HeightSystem::dhhn2016: return "+dhhn2016";
    case HeightSystem::none: break;
    }
    return "";
}

SystemLookup lookUpSystem(std::string_view name) {
    SystemLookup found;
    std::string_view planName = name;
    HeightSystem height = HeightSystem::none;
    const bool epsg = name.size() > 5 && equalIgnoringCase(name.substr(0, 5), "EPSG:");
    const std::size_t plus = name.find('+');
    if (plus != std::string_view::npos) {
        planName = name.substr(0, plus);
        const std::string_view part = name.substr(plus + 1);
        if (equalIgnoringCase(part, "h") && !epsg)
            height = HeightSystem::ellipsoidal;
        else if (equalIgnoringCase(part, "dhhn2016") && !epsg)
            height = HeightSystem::dhhn2016;
        else if ((epsg || isDigits(planName)) && part == std::to_string(dhhn2016Height))
            height = HeightSystem::dhhn2016;
        else
            return found;
    } else if (name == std::to_string(etrs89Geographic3d) ||
               (epsg && name.substr(5) == std::to_string(etrs89Geographic3d))) {
        planName = "etrs89";
        height = HeightSystem::ellipsoidal;
    }
    const NamedSystem *plan = findSystem(planName);
    if (!plan) return found;
    found.system = plan->system;
    found.system.height = height;
    if (height != HeightSystem::none && plan->system.refSys == dhdn90) {
        found.refusal = std::string(name) +
                        ": heights on DHDN90 are DHHN92 (or older) normal heights, to which "
                        "no official model leads from here; give the Gauss-Krueger system "
                        "without a height part, and its height column is copied unchanged";
        return found;
    }
    found.plan = plan;
    return found;
}

const NamedSystem *findSystem(std::string_view name) {
    std::string_view digits = name;
    if (digits.size() > 5 && equalIgnoringCase(digits.substr(0, 5), "EPSG:")) digits.remove_prefix(5);
    unsigned code = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    const bool isCode = !digits.empty() && error == std::errc{} && end == digits.data() + digits.size();
    for (const NamedSystem &entry : systems) {
        if (isCode ? listsCode(entry.epsgCodes, digits) : equalIgnoringCase(entry.name, name))
            return &entry;
    }
    return nullptr;
}

}  // namespace tolvex
