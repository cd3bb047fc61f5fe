// SPDX-License-Identifier: MIT
// The fit file: a fitted local transformation kept as JSON, written by
// `tolvex fit --save` and Fit.save(), read by `tolvex --fit` and
// tolvex.load_fit().  Version 1:
//
//     {
//       "format": "tolvex local fit",
//       "version": 1,
//       "model": "similarity",              or "affine"
//       "robust": false,                    whether a robust search chose the rejections
//       "flag_threshold": 3,                of the normalised residuals
//       "parameters": {"a": ..., "b": ..., "tx": ..., "ty": ...},
//                                           affine: a b c d tx ty (local_fit.h)
//       "points": [                         the identical points, in their order
//         {"id": "1001", "source": [x, y], "target": [X, Y], "weights": [1, 1],
//          "excluded": [false, false], "rejected": false},
//         ...
//       ]
//     }
//
// The points are what the residual distribution needs; the parameters are
// there for people and other programs.  Every field is checked when the
// file is read: all of them present and no other, each of its type and
// range (finite coordinates, positive weights, unique IDs, "rejected" only
// in a robust fit), and the fit made anew from the points, as they take
// part, must give the parameters stored, to within 1e-12 of the targets'
// magnitude at every identical point.  A file damaged or edited by hand is
// thus refused, never read as another transformation.  The numbers are
// written in as many significant digits as read back to their bits (17 at
// most).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fitting/local_fit.h"

namespace tolvex::fitting {

inline constexpr const char *fitFileFormat = "tolvex local fit";
inline constexpr int fitFileVersion = 1;
// No fit of identical points comes near this; a device or a wrong file
// named in its place is refused before it fills the memory.
inline constexpr std::size_t largestFitFile = 64u << 20;

// The fit file's text for `fit`, ending in a newline.
std::string fitFileText(const LocalFit &fit);

// The fit a fit file's text holds; none where it holds none, `problem`
// then saying why (in English, naming the field: "points[2].weights: ...").
std::optional<LocalFit> readFitFile(std::string_view text, std::string &problem);

}  // namespace tolvex::fitting
