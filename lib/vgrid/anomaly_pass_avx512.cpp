// SPDX-License-Identifier: MIT
// The quasigeoid's pass compiled for AVX-512, chosen where the batch path's
// lanes run AVX-512 (vertical_grid.cpp).
#include "vgrid/anomaly_pass.h"

namespace tolvex::vgrid {

void anomalyPassAvx512(const PassGrid &g, std::size_t count, const double *longitude,
                       const double *latitude, double *zeta) {
    anomalyPass(g, count, longitude, latitude, zeta);
}

}  // namespace tolvex::vgrid
