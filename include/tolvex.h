/* SPDX-License-Identifier: MIT */
/*
 * tolvex.h -- the public interface of the Tolvex transformation library.
 *
 * Tolvex transforms survey coordinates used in Germany between
 *   - Gauss-Krueger on DHDN90 (Bessel ellipsoid),
 *   - UTM on ETRS89 (GRS80 ellipsoid), and
 *   - geographic longitude and latitude in decimal degrees on either datum,
 * with the BeTA2007 datum shift read from an NTv2 grid file.  WGS84 is
 * treated as ETRS89.
 *
 * The interface is seven plain C functions.  Every function returns an
 * int32_t boolean: exactly 1 for success, 0 for failure.  After a failure
 * geterrorcode() hands out the German text of the reason.
 *
 * Conventions
 *   Booleans      int32_t: 0 is false, any other value is true.
 *   Numbers       uint16_t for coordinate systems, reference systems and
 *                 strip numbers; double for coordinates.
 *   Units         metres for eastings and northings; decimal degrees,
 *                 longitude positive east, for geographic coordinates.
 *   Texts         NUL-terminated, 8-bit Windows-1252 (the umlauts are
 *                 single bytes: a-umlaut is 0xE4).  The library's messages
 *                 are German.
 *   Text results  getauthor(), getdllversion() and geterrorcode() copy
 *                 their text into a buffer that the CALLER allocated and
 *                 owns.  Pass the address of the variable that holds the
 *                 buffer's address (char **).  The library checks that the
 *                 text and its NUL can be written there; if not, it writes
 *                 nothing, returns 0 and records error 103, whose text
 *                 names the size needed.  A null buffer pointer and a null
 *                 char ** count as not writable; any other char ** must
 *                 point at a readable pointer.  The check cannot see a buffer
 *                 that is merely too short inside writable memory: supply
 *                 at least TOLVEX_TEXT_BUFFER_SIZE bytes.
 *   Threads       All state is process-wide: one last error, one parameter
 *                 cache, one grid file.  Call setmultithreading(1) once,
 *                 before several threads use the library; every call is
 *                 then serialised under one lock.  Without it, calls must
 *                 not overlap.
 *   Lifetime      Nothing needs to be called at the end: the grid file is
 *                 closed and freed when the library is unloaded.
 *
 * Coordinate systems (uint16_t)
 *   2   Gauss-Krueger, 3-degree strips, scale 1.0, false easting 500000 m
 *   3   UTM, northern hemisphere, 6-degree zones, scale 0.9996
 *   6   geographic: x = longitude, y = latitude, decimal degrees
 *       (every other number is handled as 6)
 *   A projected easting carries its strip (zone) number k in the millions:
 *   strip 3 and 544876.5 m within the strip give 3544876.5.
 *
 * Reference systems (uint16_t)
 *   162 DHDN90 (BeTA2007), Bessel ellipsoid
 *   163 ETRS89 (BeTA2007), GRS80 ellipsoid
 *   10  WGS84: handled as 163
 *
 * Error codes (geterrorcode gives the German text of each)
 *   0   no error
 *   1   easting too small or too large
 *   6   invalid coordinates (out of range, not finite, or no finite result)
 *   8   requested strip more than 3 strips from the natural one
 *   9   unknown reference system
 *   18  out of memory
 *   19  grid file cannot be opened, is missing or defective
 *   20  error reading the grid file (not NTv2, truncated, inconsistent)
 *   23  no NTv2 grid loaded
 *   24  coordinate outside the NTv2 grid
 *   25  the NTv2 grid's ellipsoids do not fit the reference systems
 *   103 result buffer not writable; the text names the bytes needed
 */
#ifndef TOLVEX_H
#define TOLVEX_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(TOLVEX_BUILDING)
#    define TOLVEX_API __declspec(dllexport)
#  else
#    define TOLVEX_API __declspec(dllimport)
#  endif
#  define TOLVEX_CALL __stdcall
#else
#  if defined(TOLVEX_BUILDING)
#    define TOLVEX_API __attribute__((visibility("default")))
#  else
#    define TOLVEX_API
#  endif
#  define TOLVEX_CALL
#endif

/* A buffer of this size holds every text the library hands out. */
#define TOLVEX_TEXT_BUFFER_SIZE 200

#ifdef __cplusplus
extern "C" {
#endif

/*
 * coordtransbeta -- transform one coordinate.
 *
 *   nCoordXS, nCoordYS  source x and y: easting and northing in metres, or
 *                       longitude and latitude in decimal degrees
 *   nCoordSysS          source coordinate system (2, 3 or 6, see above)
 *   nRefSysS            source reference system (162, 163 or 10)
 *   nStripS             source strip for systems 2 and 3: 0 reads the strip
 *                       from the easting's millions; n names strip n, which
 *                       must lie within 3 strips of the easting's millions
 *                       unless lNoStripS is true
 *   lNoStripS           with nStripS != 0: true when the easting carries no
 *                       strip number
 *   nCoordXT, nCoordYT  receive the target x and y; both must be valid
 *                       pointers.  0.0 and 0.0 on failure.
 *   nCoordSysT          target coordinate system
 *   nRefSysT            target reference system
 *   nStripT             target strip for systems 2 and 3: 0 computes on the
 *                       point's natural strip (the easting then always
 *                       carries the strip number); n computes on strip n,
 *                       at most 3 strips from the natural one (also counted
 *                       across 360 degrees)
 *   lNoStripT           with nStripT != 0: true to give the easting without
 *                       strip number
 *
 * A change between DHDN90 and ETRS89 needs setntvbinaryfile() first.
 * Returns 1 with the result written, or 0 with zeros written and one of the
 * errors 1, 6, 8, 9, 18, 20, 23, 24 or 25 recorded.  Source values that are
 * not finite, x above 130000000 or y above 100000000 fail with error 6, as
 * does any input whose result would not be a finite number.  Nothing else
 * is range-checked: a geographic latitude beyond +-90 degrees is projected
 * as the series give (91 degrees: a UTM northing of about 10110 km).
 */
TOLVEX_API int32_t TOLVEX_CALL coordtransbeta(
    double nCoordXS, double nCoordYS,
    uint16_t nCoordSysS, uint16_t nRefSysS, uint16_t nStripS, int32_t lNoStripS,
    double *nCoordXT, double *nCoordYT,
    uint16_t nCoordSysT, uint16_t nRefSysT, uint16_t nStripT, int32_t lNoStripT);

/*
 * setntvbinaryfile -- open, check and load an NTv2 grid file (BeTA2007.gsb).
 *
 *   path  NUL-terminated 8-bit path, absolute or relative to the current
 *         directory.  The library copies it; the caller keeps its string.
 *
 * Grids of up to 64000 nodes are held in memory; larger ones stay open and
 * their node records are read in 64 KiB blocks as points need them, and
 * kept in a bounded cache.  Such a file must not be written to while it is
 * loaded: once a block read finds its size or modification time changed
 * since the load, every datum shift fails with error 20 until the next
 * successful load (renaming or deleting it changes nothing).  A successful
 * load replaces the previous grid.
 * Returns 1 when loaded; 0 with error 18, 19 (missing, empty or unopenable
 * path, or not a regular file: a FIFO or device is refused without
 * waiting) or 20 (not an NTv2 file, truncated or inconsistent: sub-grid
 * header keys out of place, a node count that disagrees with the bounds
 * and spacing, a node shift beyond 1e5 arc-seconds).  A failure
 * before the sub-grids are read keeps an earlier grid held in memory
 * serving; a failure after that leaves no grid (datum shifts then fail
 * with error 23).
 */
TOLVEX_API int32_t TOLVEX_CALL setntvbinaryfile(const char *path);

/*
 * getauthor -- copy the author text into the caller's buffer.
 *
 * Five lines joined by CR LF, no line break after the last; the first is
 * "TOLVEX64 3.00" (or "TOLVEX32 3.00" in the 32-bit build).  Needs fewer
 * than TOLVEX_TEXT_BUFFER_SIZE bytes.  Returns 1 when copied; 0 with error
 * 103 when the buffer is not writable over the text and its NUL.
 */
TOLVEX_API int32_t TOLVEX_CALL getauthor(char **pszText);

/*
 * getdllversion -- copy the version text into the caller's buffer:
 * "3.00 C++ x64" in the 64-bit build, "3.00 C++ x86" in the 32-bit build
 * (13 bytes with the NUL).  Returns 1 when copied; 0 with error 103.
 */
TOLVEX_API int32_t TOLVEX_CALL getdllversion(char **pszText);

/*
 * geterrorcode -- copy the German text of the last recorded error into the
 * caller's buffer and reset the error to 0 ("Kein Fehler").  A successful
 * call of any function leaves the last error as it was.  The longest text
 * needs 63 bytes.  Returns 1 when copied; 0 when the buffer is not writable,
 * in which case the earlier error is lost and error 103 is recorded.
 */
TOLVEX_API int32_t TOLVEX_CALL geterrorcode(char **pszText);

/*
 * setmultithreading -- nonzero: serialise every call under the library's
 * lock; 0: take no lock (the default).  Call it while no other thread is
 * inside the library.  Always returns 1.
 */
TOLVEX_API int32_t TOLVEX_CALL setmultithreading(int32_t lMultithreading);

/*
 * setstaticuse -- nonzero (the default): reuse the projection and datum
 * set-up while consecutive calls use the same four system numbers; 0:
 * recompute the set-up at every call.  Results are the same either way.
 * Always returns 1.
 */
TOLVEX_API int32_t TOLVEX_CALL setstaticuse(int32_t lStaticUse);

#ifdef __cplusplus
}
#endif

#endif /* TOLVEX_H */
