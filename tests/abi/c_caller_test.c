/* SPDX-License-Identifier: MIT */
/* The public header compiled as plain C99, and the shared library called the
 * way a C program calls it. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "tolvex.h"

static int failures = 0;

static void check(int condition, const char *what) {
    if (!condition) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    char buffer[TOLVEX_TEXT_BUFFER_SIZE];
    char *text = buffer;
    double x = -1.0, y = -1.0;
    int32_t ok;

    check(getdllversion(&text) == 1, "getdllversion succeeds");
    check(strncmp(buffer, "3.00 C++ x", 10) == 0, "version text");

    ok = coordtransbeta(9.3154, 51.9634, 6, 10, 0, 0, &x, &y, 3, 163, 0, 0);
    check(ok == 1, "WGS84 to UTM succeeds with exactly 1");
    check(fabs(x - 32521670.0093) < 0.00005 && fabs(y - 5757014.4460) < 0.00005, "UTM result");

    ok = coordtransbeta(130000001.0, 0.0, 6, 163, 0, 0, &x, &y, 6, 163, 0, 0);
    check(ok == 0 && x == 0.0 && y == 0.0, "failure returns exactly 0 and zero outputs");
    check(geterrorcode(&text) == 1 && strcmp(buffer, "Ung\xFCltige Koordinaten") == 0,
          "German error text in Windows-1252");

    check(setmultithreading(1) == 1 && setstaticuse(0) == 1, "switches answer 1");
    check(setntvbinaryfile("") == 0, "an empty grid path fails");

    printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
