// The transformation pipeline behind coordtransbeta(): input checks, the
// parameter cache, and the three stages in their fixed order (inverse
// projection, datum shift, forward projection).
#pragma once

#include <cstdint>

namespace tolvex {

struct TransformRequest {
    double xS, yS;
    uint16_t coordSysS, refSysS, stripS;
    bool noStripS;
    uint16_t coordSysT, refSysT, stripT;
    bool noStripT;
};

// Runs one transformation on the process-wide state.  On success writes the
// result to *xT and *yT and returns true; on failure records the error and
// writes 0.0 to both.  Takes no lock: the caller's frame does.
bool transformCoordinate(const TransformRequest &request, double *xT, double *yT);

}  // namespace tolvex
