// SPDX-License-Identifier: MIT
#include "conversion_plan.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/system_names.h"
#include "geometry/byte_order.h"
#include "geometry/geometry_transformer.h"
#include "geometry/system_srids.h"
#include "geometry/wkb_format.h"
#include "gridfiles/grid_files.h"
#include "grid_store.h"

using tolvex::CoordinateSystem;
using tolvex::GeometryBatch;
using tolvex::GeometryResult;
using tolvex::GeometryStatus;
using tolvex::GeometryTransformer;
using tolvex::NamedSystem;
using tolvex::postgres::GridProblem;
using tolvex::postgres::GridRequest;
using tolvex::postgres::LoadedGrids;

namespace {

// One source system's conversion to the plan's target.
struct Conversion {
    int32_t srid = 0;  // the geometries' SRID it serves; 0 for the call's own source
    std::string sourceName;
    std::unique_ptr<GeometryTransformer> transformer;
};

// Both texts are copied through a %s format, so a percent sign in a system or file name is printed
// as it stands, and a text longer than its field is cut at 1023 bytes plus the terminator. The
// error and point go back to 0 here, so a caller that reports a failed point sets them after this
// call.
void fill(TolvexReport &report, TolvexOutcome outcome, const std::string &message,
          const std::string &hint = "") {
    report.outcome = outcome;
    report.error = 0;
    report.point = 0;
    std::snprintf(report.message, sizeof report.message, "%s", message.c_str());
    std::snprintf(report.hint, sizeof report.hint, "%s", hint.c_str());
}

void fill(TolvexReport &report, const GridProblem &problem) {
    fill(report, problem.outcome, problem.message, problem.hint);
}

// What a plan's call threw, as its report: nothing may be thrown to the
// C side, whose errors are PostgreSQL's jumps.  Only inside a catch block.
void reportThrown(TolvexReport &report) {
    // Throwing again with no operand brings back the exception the caller's catch block holds, so
    // one list of handlers serves both entry points. Outside a catch block it would end the
    // process. bad_alloc stands before std::exception because it derives from it and would
    // otherwise be reported as internal.
    try {
        throw;
    } catch (const std::bad_alloc &) {
        fill(report, TOLVEX_OUT_OF_MEMORY, "out of memory");
    } catch (const std::exception &e) {
        fill(report, TOLVEX_INTERNAL, e.what());
    } catch (...) {
        fill(report, TOLVEX_INTERNAL, "unknown exception");
    }
}

std::string systemChoices() {
    std::string names;
    for (const NamedSystem &entry : tolvex::namedSystems())
        names += std::string(names.empty() ? "" : ", ") + entry.name;
    return "Name one of " + names + ", or an EPSG code such as 31467 or EPSG:25832.";
}

// Heights are not converted here: a name or SRID with a height part
// (utm32+dhhn2016, EPSG:4937) would otherwise read as unknown, or have its Z
// left in the wrong system.
bool hasHeightPart(const std::string &name) {
    // Two cases count as a height part: the lookup finds a plan system together with a height
    // system, or it finds no plan but gives a refusal text. A name with neither a plan nor a
    // refusal is simply unknown.
    const tolvex::SystemLookup found = tolvex::lookUpSystem(name);
    return found.plan ? found.system.height != tolvex::HeightSystem::none
                      : !found.refusal.empty();
}

const char *const heightsHint =
    "Name the plan system (utm32, etrs89): Z then stays as it is. Heights through the "
    "quasigeoid are converted by the command-line tool and the Python package.";

// Returns null with the report filled, or the system with the report untouched. The height check
// runs only after the plain lookup has failed, and decides just which message the caller gets;
// `role` serves the wording alone.
const NamedSystem *findNamed(const char *name, const char *role, TolvexReport &report) {
    const NamedSystem *found = tolvex::findSystem(name);
    if (!found && hasHeightPart(name))
        fill(report, TOLVEX_BAD_ARGUMENT,
             std::string("the ") + role + " system \"" + name +
                 "\" has a height part: tolvex_transform converts plan coordinates only",
             heightsHint);
    else if (!found)
        fill(report, TOLVEX_BAD_ARGUMENT,
             std::string("unknown ") + role + " system \"" + name + "\"", systemChoices());
    return found;
}

// addConversion() compares these values to decide whether grids are needed. Systems with refSys 10
// and 163 both give 163, so a conversion between them loads no grid.
uint16_t datumOf(const CoordinateSystem &system) {
    return system.refSys == 10 ? 163 : system.refSys;  // WGS84 is handled as ETRS89
}

// The SRID an EWKB header declares: 0 for none; false when the first
// bytes are no header, which the core then reports with its byte.
bool readSrid(const unsigned char *ewkb, std::size_t size, int32_t &srid) {
    namespace wkb = tolvex::wkb;
    // Set before the first return, so the caller reads 0 whenever no SRID is found, also after
    // false.
    srid = 0;
    if (size < wkb::headerSize) return false;
    const uint8_t order = ewkb[0];
    if (order != wkb::bigEndian && order != wkb::littleEndian) return false;
    uint32_t type = 0;
    // The type word follows the single byte-order byte and so may be unaligned; memcpy reads it
    // without an aligned access. fromOrder() then applies the order the header declares.
    std::memcpy(&type, ewkb + wkb::byteOrderSize, sizeof type);
    if ((tolvex::fromOrder(type, order) & wkb::ewkbSrid) == 0) return true;
    // The flag promises an SRID that the bytes are too short to hold, so this counts as an
    // unreadable header and not as a geometry without an SRID.
    if (size < wkb::headerSize + wkb::sridSize) return false;
    uint32_t value = 0;
    std::memcpy(&value, ewkb + wkb::headerSize, sizeof value);
    // A declared SRID of 0 looks the same to the caller as a header without one.
    srid = static_cast<int32_t>(tolvex::fromOrder(value, order));
    return true;
}

}  // namespace

// With a fixed source, `conversions` holds the one entry made at creation. Without one it starts
// empty and gains an entry for each new SRID that can be converted. Transforming a geometry
// changes `last`, `batch` and possibly the grids, so a plan serves one call at a time.
struct TolvexPlan {
    const NamedSystem *target = nullptr;
    const NamedSystem *source = nullptr;  // null: each geometry's SRID
    // Kept after creation because a plan without a fixed source loads its grids only when a
    // geometry first needs a datum shift.
    GridRequest gridRequest;
    // Set only after a successful load, so a failed one is tried again by the next conversion that
    // needs grids.
    bool gridsLoaded = false;
    LoadedGrids grids;
    // The call's own source's, or one per SRID met; the last one used first.
    std::vector<std::unique_ptr<Conversion>> conversions;
    // Points to an object owned through `conversions`; the object keeps its address when the
    // vector grows. Null until a conversion has been made.
    Conversion *last = nullptr;
    // Reads geometries whose header cannot be read, for the core's fault.
    std::unique_ptr<GeometryTransformer> reader;
    // Reused by every call. The bytes handed to the caller lie in here, which is why the next call
    // ends their validity.
    GeometryBatch batch;

    // The conversion from `source`, made now: false with `report` set.
    bool addConversion(const NamedSystem &from, int32_t srid, TolvexReport &report) {
        // Stays null when both systems share a datum; the transformer is then built without grids.
        std::shared_ptr<const tolvex::GridChain> chain;
        if (datumOf(from.system) != datumOf(target->system)) {
            GridProblem problem;
            if (!gridsLoaded) {
                if (!tolvex::postgres::loadGrids(gridRequest, grids, problem)) {
                    fill(report, problem);
                    return false;
                }
                gridsLoaded = true;
            }
            // Checked for each new source and not just after loading, because the same grids may
            // suit one source's datum and not another's.
            if (tolvex::postgres::findMisfit(grids, from.system, target->system, problem)) {
                fill(report, problem);
                return false;
            }
            chain = grids.chain;
        }
        auto conversion = std::make_unique<Conversion>();
        conversion->srid = srid;
        conversion->sourceName = from.name;
        if (srid != 0) conversion->sourceName += " (SRID " + std::to_string(srid) + ")";
        conversion->transformer = std::make_unique<GeometryTransformer>(
            chain, from.system, target->system, tolvex::WkbForm{tolvex::WkbCodes::extended});
        last = conversion.get();
        conversions.push_back(std::move(conversion));
        return true;
    }

    // The conversion for a geometry that declares `srid`: null with
    // `report` set.
    Conversion *conversionFor(int32_t srid, TolvexReport &report) {
        // The geometry's own SRID is not compared here; a contradiction comes back from the
        // transformer as otherSystem. The first entry exists because creation fails if the fixed
        // source's conversion cannot be made.
        if (source) return conversions.front().get();
        if (last && last->srid == srid) return last;
        for (const auto &conversion : conversions) {
            if (conversion->srid == srid) return last = conversion.get();
        }
        // Tested after the search without harm: entries with SRID 0 are made only for a fixed
        // source, which has already returned above.
        if (srid == 0) {
            fill(report, TOLVEX_NO_SOURCE,
                 "the geometry has no SRID, and the call names no source system",
                 "Name its system with source => 'gk3' (or any other), or give the geometry its "
                 "SRID with ST_SetSRID(geom, 31467).");
            return nullptr;
        }
        // The SRID is taken as an EPSG code: 31467 is looked up as "EPSG:31467".
        const NamedSystem *from = tolvex::findSystem("EPSG:" + std::to_string(srid));
        if (!from && hasHeightPart("EPSG:" + std::to_string(srid))) {
            fill(report, TOLVEX_UNKNOWN_SRID,
                 "the geometry's SRID " + std::to_string(srid) +
                     " has heights: tolvex_transform converts plan coordinates only",
                 heightsHint);
            return nullptr;
        }
        if (!from) {
            fill(report, TOLVEX_UNKNOWN_SRID,
                 "the geometry's SRID " + std::to_string(srid) + " is none of tolvex's systems",
                 "Name its system with source => 'gk3' (or any other) if its SRID is wrong. " +
                     systemChoices());
            return nullptr;
        }
        return addConversion(*from, srid, report) ? last : nullptr;
    }
};

// The plan stays in a unique_ptr until the last step, so each early return and each exception
// frees what was built so far.
TolvexPlan *tolvex_plan_create(const TolvexPlanRequest *request, TolvexReport *report) {
    try {
        auto plan = std::make_unique<TolvexPlan>();
        plan->target = findNamed(request->target, "target", *report);
        if (!plan->target) return nullptr;
        if (request->source) {
            plan->source = findNamed(request->source, "source", *report);
            if (!plan->source) return nullptr;
        }
        // The refusal needs its own handler: the outer one would report it as an internal error
        // instead of a bad argument. Source and target are the same system here, so no grid chain
        // is needed.
        try {
            // Refuses a natural strip or zone as the target, naming the
            // systems to choose instead.
            plan->reader = std::make_unique<GeometryTransformer>(nullptr, plan->target->system,
                                                                 plan->target->system);
        } catch (const std::invalid_argument &refused) {
            fill(*report, TOLVEX_BAD_ARGUMENT, refused.what());
            return nullptr;
        }
        GridRequest &grids = plan->gridRequest;
        // Records whether the call named grids at all; without them the loop below does not run,
        // whatever gridCount holds.
        grids.named = request->grids != nullptr;
        for (std::size_t i = 0; grids.named && i < request->gridCount; ++i)
            grids.names.emplace_back(request->grids[i]);
        grids.defaults = tolvex::splitList(request->defaultGrids, ':');
        grids.folders = tolvex::splitList(request->gridFolders, ':');
        // A fixed source gets its conversion now, so a missing or unsuitable grid fails the
        // creation and not the first geometry.
        if (plan->source && !plan->addConversion(*plan->source, 0, *report)) return nullptr;
        return plan.release();
    } catch (...) {
        reportThrown(*report);
    }
    return nullptr;
}

void tolvex_plan_free(TolvexPlan *plan) { delete plan; }

TolvexOutcome tolvex_plan_transform(TolvexPlan *plan, const unsigned char *ewkb, std::size_t size,
                                    const unsigned char **result, std::size_t *resultSize,
                                    TolvexReport *report) {
    try {
        int32_t srid = 0;
        const Conversion *conversion = nullptr;
        // readSrid() comes first so that `srid` is filled in either case. An unreadable header
        // still goes to the fixed source's conversion if there is one; otherwise `conversion`
        // stays null and the reader takes the bytes.
        if (readSrid(ewkb, size, srid) || plan->source) {
            conversion = plan->conversionFor(srid, *report);
            if (!conversion) return report->outcome;
        }
        GeometryTransformer &transformer =
            conversion ? *conversion->transformer : *plan->reader;
        const tolvex::WkbView view{ewkb, size};
        transformer.transform(&view, 1, plan->batch);
        const GeometryResult &outcome = plan->batch.results[0];
        if (outcome.status == GeometryStatus::transformed) [[likely]] {
            const auto bytes = plan->batch.wkb(0);
            *result = bytes.data();
            *resultSize = bytes.size();
            report->outcome = TOLVEX_TRANSFORMED;
            return TOLVEX_TRANSFORMED;
        }
        // Built only after the successful return above, so a converted geometry does not pay for
        // the string. It is empty when the reader did the work.
        const std::string sourceName = conversion ? conversion->sourceName : "";
        switch (outcome.status) {
        case GeometryStatus::transformed: break;
        case GeometryStatus::pointFailed:
            fill(*report, TOLVEX_POINT_FAILED,
                 "point " + std::to_string(outcome.point) + " cannot be transformed from " +
                     sourceName + " to " + plan->target->name + ": " +
                     tolvex::errorMessage(static_cast<uint16_t>(outcome.error),
                                          tolvex::MessageLanguage::english) +
                     " (error " + std::to_string(static_cast<int>(outcome.error)) + ")",
                 "tolvex_try_transform() gives NULL for a geometry that cannot be transformed.");
            // These follow fill(), which has just set both to 0.
            report->error = static_cast<int>(outcome.error);
            report->point = outcome.point;
            return TOLVEX_POINT_FAILED;
        case GeometryStatus::malformed:
            fill(*report, TOLVEX_MALFORMED,
                 tolvex::describeResult(outcome, tolvex::MessageLanguage::english));
            return TOLVEX_MALFORMED;
        case GeometryStatus::otherSystem:
            fill(*report, TOLVEX_OTHER_SYSTEM,
                 "the geometry's SRID " + std::to_string(outcome.srid) +
                     " names another system than the source " + sourceName,
                 "Leave out source => to convert it from its SRID's system, or convert its "
                 "coordinates as the source's with ST_SetSRID(geom, 0).");
            return TOLVEX_OTHER_SYSTEM;
        // Leaves the switch for the internal error below, as would any status not listed.
        case GeometryStatus::noHeights: break;  // its systems have no height parts
        }
        fill(*report, TOLVEX_INTERNAL, "unknown geometry status");
    } catch (...) {
        reportThrown(*report);
    }
    // Reached only with the outcome already set, by fill() above or by reportThrown().
    return report->outcome;
}
