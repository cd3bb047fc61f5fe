/* SPDX-License-Identifier: MIT */
/*
 * Transforms one Gauss-Krueger coordinate (strip 2, DHDN90) to UTM (ETRS89)
 * with the BeTA2007 datum shift, then shows the German text of a failing call.
 *
 *   transform [grid-file]      default: /usr/share/proj/BETA2007.gsb
 *
 * Build against an installed Tolvex with
 *   cc transform.c $(pkg-config --cflags --libs tolvex)
 */
#include <stdio.h>

#include <tolvex.h>

/* The library's texts are Windows-1252; a terminal today expects UTF-8.
 * 0x80-0x9F are the only bytes whose code point differs from the byte. */
static void print_windows1252(const char *text) {
    static const unsigned short from0x80[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        unsigned cp = (*p >= 0x80 && *p < 0xA0) ? from0x80[*p - 0x80] : *p;
        if (cp < 0x80) {
            putchar((int)cp);
        } else if (cp < 0x800) {
            putchar((int)(0xC0 | cp >> 6));
            putchar((int)(0x80 | (cp & 0x3F)));
        } else {
            putchar((int)(0xE0 | cp >> 12));
            putchar((int)(0x80 | (cp >> 6 & 0x3F)));
            putchar((int)(0x80 | (cp & 0x3F)));
        }
    }
}

/* geterrorcode copies into a buffer we own; we pass where its address is. */
static void print_last_error(void) {
    char message[TOLVEX_TEXT_BUFFER_SIZE];
    char *text = message;
    if (geterrorcode(&text)) {
        printf("Error: ");
        print_windows1252(message);
        printf("\n");
    }
}

int main(int argc, char **argv) {
    const char *grid = argc > 1 ? argv[1] : "/usr/share/proj/BETA2007.gsb";
    double easting, northing;

    if (!setntvbinaryfile(grid)) {
        print_last_error();
        return 1;
    }

    /* Strip 2 is in the easting's millions; UTM on the natural zone. */
    if (!coordtransbeta(2544876.5, 5471344.1, 2, 162, 0, 0,
                        &easting, &northing, 3, 163, 0, 0)) {
        print_last_error();
        return 1;
    }
    printf("UTM: %.4f %.4f\n", easting, northing);

    /* Paris lies outside the BeTA2007 grid, which covers Germany only. */
    if (coordtransbeta(2.3522, 48.8566, 6, 162, 0, 0,
                       &easting, &northing, 6, 163, 0, 0)) {
        printf("unexpected success\n");
        return 1;
    }
    print_last_error();
    return 0;
}
