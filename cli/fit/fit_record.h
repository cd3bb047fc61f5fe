// SPDX-License-Identifier: MIT
// The record of a fit that `tolvex fit` prints, the one a surveyor files:
// the model, the parameters with their standard deviations, scale in ppm
// and rotation in gon (the affine's two scales, rotation and
// non-orthogonality), the residuals of every point computed minus target
// in the target's units with 4 decimals and their normalised residuals,
// flagged, excluded and rejected points marked, s0, the rmse, and the PROJ
// string of the plain fit; in English or German, numbers with the decimal
// separator of the identical points' file.
#pragma once

#include <string>

#include "engine/messages.h"
#include "fitting/local_fit.h"

namespace tolvex::cli {

std::string fitRecordText(const fitting::LocalFit &fit, MessageLanguage language,
                          bool decimalComma);

}  // namespace tolvex::cli
