// SPDX-License-Identifier: MIT
// A fit as a PROJ operation, so that other programs (cct, cs2cs, pyproj,
// QGIS, GDAL's -ct) apply the same transformation:
//     similarity  +proj=helmert +x=tx +y=ty +s=m +theta=-rotation
//     affine      +proj=affine +xoff=tx +yoff=ty +s11=a +s12=b +s21=c +s22=d
// with the parameters about the origin (local_fit.h), each in the digits
// that give its bits (17 at most).  PROJ's helmert in its two-dimensional form (+theta given)
// takes +s as the scale factor itself, not in ppm as in three dimensions,
// and +theta in arc seconds turning the first axis away from the second,
// the opposite sense of the fit's rotation; PROJ 9.1's cct gives the fit's
// own results within rounding (tests/conformance).
//
// The residual distribution has no PROJ operation: its string is that of
// the plain fit, which the identical points do not reach exactly.
#pragma once

#include <string>

#include "fitting/local_fit.h"

namespace tolvex::fitting {

std::string projString(const FitReport &report);

}  // namespace tolvex::fitting
