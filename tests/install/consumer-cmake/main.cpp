// SPDX-License-Identifier: MIT
// A C++ program that finds the installed library with find_package(Tolvex).
#include <cstdio>

#include <tolvex.h>

int main() {
    char version[TOLVEX_TEXT_BUFFER_SIZE];
    char *text = version;
    double easting = 0.0, northing = 0.0;
    if (!getdllversion(&text)) return 1;
    // WGS84 counts as ETRS89, so this needs no grid file.
    if (!coordtransbeta(9.3154, 51.9634, 6, 10, 0, 0, &easting, &northing, 3, 163, 0, 0))
        return 1;
    std::printf("%s\n%.4f %.4f\n", version, easting, northing);
    return 0;
}
