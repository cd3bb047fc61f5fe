// SPDX-License-Identifier: MIT
// What a fit tells people, in English and German (UTF-8): why it could not
// be made, and why a point could not be transformed by it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "fitting/local_fit.h"

namespace tolvex::fitting {

// What went wrong, in a sentence without a final stop, naming a point by
// its id.
std::string describeFailure(const FitFailure &failure, FitModel model,
                            const std::vector<IdenticalPoint> &points, MessageLanguage language);

// Why a point of a batch failed (a PointStatus), for messages about lines.
std::string pointStatusText(uint16_t status, MessageLanguage language);

}  // namespace tolvex::fitting
