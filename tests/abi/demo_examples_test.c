/* SPDX-License-Identifier: MIT */
/* The demonstration's three examples called from a C program of the build's
 * width.  In the 32-bit build this is a 32-bit caller pushing fourteen
 * 32-bit words per call.  Prints each result exactly (the bits of the
 * double in hexadecimal, which no C library formats differently) so that
 * the 32-bit and 64-bit builds, Linux and Windows, can be compared bit for
 * bit.
 *   demo_examples_test <grid-file> */
#include <stdio.h>
#include <string.h>

#include "tolvex.h"

struct Example {
    double xs, ys;
    uint16_t sysS, refS, stripS;
    int32_t noStripS;
    uint16_t sysT, refT, stripT;
    int32_t noStripT;
    const char *expected; /* "%.4f %.4f", as the demonstration shows it */
};

static const struct Example examples[] = {
    {2544876.5, 5471344.1, 2, 162, 0, 0, 3, 163, 0, 0, "32327056.6691 5472140.1458"},
    {544876.5, 5471344.1, 2, 162, 2, 1, 3, 163, 31, 1, "762552.5826 5475704.7757"},
    {9.3154, 51.9634, 6, 10, 0, 0, 3, 163, 0, 0, "32521670.0093 5757014.4460"},
};

/* The 64 bits of `value` as 16 hexadecimal digits, high half first. */
static void printBits(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    printf("%08lx%08lx", (unsigned long)(bits >> 32), (unsigned long)(bits & 0xFFFFFFFFu));
}

int main(int argc, char **argv) {
    const char *platform = sizeof(void *) == 4 ? "x86" : "x64";
    char buffer[TOLVEX_TEXT_BUFFER_SIZE], expected[TOLVEX_TEXT_BUFFER_SIZE];
    char *text = buffer;
    int failures = 0;

    if (argc != 2) {
        fprintf(stderr, "usage: demo_examples_test <grid-file>\n");
        return 2;
    }
    snprintf(expected, sizeof expected, "3.00 C++ %s", platform);
    if (getdllversion(&text) != 1 || strcmp(buffer, expected) != 0) {
        fprintf(stderr, "version text \"%s\", expected \"%s\"\n", buffer, expected);
        ++failures;
    }
    snprintf(expected, sizeof expected, "TOLVEX%s 3.00\r\n", sizeof(void *) == 4 ? "32" : "64");
    if (getauthor(&text) != 1 || strncmp(buffer, expected, strlen(expected)) != 0) {
        fprintf(stderr, "author text starts \"%.15s\", expected \"%s\"\n", buffer, expected);
        ++failures;
    }
    if (setntvbinaryfile(argv[1]) != 1) {
        geterrorcode(&text);
        fprintf(stderr, "grid %s not loaded: %s\n", argv[1], buffer);
        return 1;
    }

    for (size_t i = 0; i < sizeof examples / sizeof examples[0]; ++i) {
        const struct Example *e = &examples[i];
        double x = -1.0, y = -1.0;
        char shown[64];
        int32_t ok = coordtransbeta(e->xs, e->ys, e->sysS, e->refS, e->stripS, e->noStripS,
                                    &x, &y, e->sysT, e->refT, e->stripT, e->noStripT);
        snprintf(shown, sizeof shown, "%.4f %.4f", x, y);
        if (ok != 1 || strcmp(shown, e->expected) != 0) {
            geterrorcode(&text);
            fprintf(stderr, "example %u: result %d, %s (%s), expected %s\n", (unsigned)i + 1,
                    (int)ok, shown, buffer, e->expected);
            ++failures;
        }
        printf("example %u: ", (unsigned)i + 1);
        printBits(x);
        printf(" ");
        printBits(y);
        printf("\n");
    }
    return failures == 0 ? 0 : 1;
}
