/* SPDX-License-Identifier: MIT */
/* The engine as the extension's SQL functions call it: a plan for one
 * conversion (a target, a source or each geometry's SRID, grids), made once
 * per call site of a query, and the conversion of one geometry's EWKB at a
 * time through the geometry core (lib/geometry).
 *
 * Plain C over C++ (conversion_plan.cpp): nothing thrown crosses it, and
 * nothing behind it calls PostgreSQL, so that an error the C side raises
 * (ereport jumps with longjmp) never skips a C++ frame.  Grids are loaded
 * once per backend and kept for its life, shared by every plan that names
 * the same files.  A backend is one thread: nothing here locks. */
#ifndef TOLVEX_CONVERSION_PLAN_H
#define TOLVEX_CONVERSION_PLAN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum TolvexOutcome {
    TOLVEX_TRANSFORMED = 0,
    TOLVEX_POINT_FAILED,    /* a point of the geometry failed: `point`, `error` */
    TOLVEX_BAD_ARGUMENT,    /* an unknown target or source, a natural target, too many grids */
    TOLVEX_NO_SOURCE,       /* the geometry has no SRID and the call no source */
    TOLVEX_UNKNOWN_SRID,    /* the geometry's SRID is none of the engine's systems */
    TOLVEX_OTHER_SYSTEM,    /* the geometry's SRID contradicts the source */
    TOLVEX_MALFORMED,       /* the bytes are no (E)WKB */
    TOLVEX_GRID_MISSING,    /* no grid file where one was named or looked for */
    TOLVEX_GRID_UNREADABLE, /* a grid file exists but cannot be opened */
    TOLVEX_GRID_DAMAGED,    /* a grid file opens but is no grid, or is cut short */
    TOLVEX_GRID_MISFIT,     /* a grid is made for another datum shift */
    TOLVEX_OUT_OF_MEMORY,
    TOLVEX_INTERNAL         /* anything else thrown: a fault of ours */
} TolvexOutcome;

#define TOLVEX_TEXT_SIZE 1024

/* What became of a plan's creation or of a geometry.  Only `outcome` is
 * written for a transformed geometry; the rest when something failed. */
typedef struct TolvexReport {
    TolvexOutcome outcome;
    int error;                     /* TOLVEX_POINT_FAILED: the engine's error code */
    size_t point;                  /* TOLVEX_POINT_FAILED: the point, from 0 */
    char message[TOLVEX_TEXT_SIZE]; /* one sentence, English, UTF-8 */
    char hint[TOLVEX_TEXT_SIZE];    /* what to do about it, or "" */
} TolvexReport;

typedef struct TolvexPlanRequest {
    const char *target;        /* as the tool spells it: utm32, EPSG:25832, 25832 */
    const char *source;        /* likewise; NULL: each geometry's SRID */
    const char *const *grids;  /* the call's grid files, gridCount of them; NULL: none named */
    size_t gridCount;
    const char *defaultGrids;  /* tolvex.grids: files separated by ':', or "" */
    const char *gridFolders;   /* tolvex.grid_path: folders separated by ':', or "" */
} TolvexPlanRequest;

typedef struct TolvexPlan TolvexPlan;

/* A plan for `request` (its strings are copied), or NULL with `report`
 * saying why: an unknown or natural target, an unknown source, a grid that
 * a fixed source needs and that is missing, damaged or made for another
 * datum.  A grid named by a bare file name is looked for in the folders of
 * gridFolders, then in /usr/share/proj; any other name is taken as it is.
 * Without grids named, defaultGrids, else /usr/share/proj/BETA2007.gsb.
 * Grids are looked up only when a datum shift needs them. */
TolvexPlan *tolvex_plan_create(const TolvexPlanRequest *request, TolvexReport *report);

/* Frees the plan (NULL is ignored); the grids stay loaded. */
void tolvex_plan_free(TolvexPlan *plan);

/* Converts the geometry in the `size` bytes of (E)WKB at `ewkb`.  Returns
 * TOLVEX_TRANSFORMED with `*result` and `*resultSize` the EWKB of the
 * converted geometry, SRID the target's EPSG code, owned by the plan and
 * valid until its next call; otherwise the outcome, with `report` filled
 * in (a failed point's result is not given). */
TolvexOutcome tolvex_plan_transform(TolvexPlan *plan, const unsigned char *ewkb, size_t size,
                                    const unsigned char **result, size_t *resultSize,
                                    TolvexReport *report);

#ifdef __cplusplus
}
#endif

#endif
