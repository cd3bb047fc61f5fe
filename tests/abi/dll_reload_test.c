/* SPDX-License-Identifier: MIT */
/* The DLL loaded, used and unloaded twice at run time, as a program that
 * binds it late does: the seven functions are found by their plain names,
 * unloading closes a grid served from its file, and a second load starts
 * from a fresh state (no error, no grid).
 *   dll_reload_test <dll> <BeTA2007 grid> <grid too large for memory> */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "tolvex.h"

typedef int32_t(TOLVEX_CALL *Transform)(double, double, uint16_t, uint16_t, uint16_t, int32_t,
                                         double *, double *, uint16_t, uint16_t, uint16_t,
                                         int32_t);
typedef int32_t(TOLVEX_CALL *WithPath)(const char *);
typedef int32_t(TOLVEX_CALL *WithText)(char **);
typedef int32_t(TOLVEX_CALL *WithSwitch)(int32_t);

static int failures = 0;

static void check(int condition, const char *what) {
    if (!condition) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

/* Whether the file can be opened with nobody else holding it open. */
static int openedByNobody(const char *path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(file);
    return 1;
}

int main(int argc, char **argv) {
    static const char *const names[] = {"coordtransbeta", "setntvbinaryfile", "getauthor",
                                        "getdllversion",  "geterrorcode",     "setmultithreading",
                                        "setstaticuse"};
    char buffer[TOLVEX_TEXT_BUFFER_SIZE];
    char *text = buffer;
    int round;

    if (argc != 4) {
        fprintf(stderr, "usage: dll_reload_test <dll> <grid-file> <large-grid-file>\n");
        return 2;
    }
    for (round = 1; round <= 2; ++round) {
        HMODULE dll = LoadLibraryA(argv[1]);
        Transform transform;
        WithPath loadGrid;
        WithText errorText;
        double x = -1.0, y = -1.0;
        size_t i;

        if (dll == NULL) {
            fprintf(stderr, "cannot load %s: %lu\n", argv[1], (unsigned long)GetLastError());
            return 1;
        }
        for (i = 0; i < sizeof names / sizeof names[0]; ++i)
            check(GetProcAddress(dll, names[i]) != NULL, names[i]);
        transform = (Transform)(void (*)(void))GetProcAddress(dll, "coordtransbeta");
        loadGrid = (WithPath)(void (*)(void))GetProcAddress(dll, "setntvbinaryfile");
        errorText = (WithText)(void (*)(void))GetProcAddress(dll, "geterrorcode");
        if (transform == NULL || loadGrid == NULL || errorText == NULL) return 1;

        check(errorText(&text) == 1 && strcmp(buffer, "Kein Fehler") == 0,
              "no error right after the load");
        check(transform(2544876.5, 5471344.1, 2, 162, 0, 0, &x, &y, 3, 163, 0, 0) == 0,
              "no grid right after the load");
        check(errorText(&text) == 1 &&
                  strcmp(buffer, "NTv2 Gitterdatei nicht initialisiert") == 0,
              "the missing grid is reported");
        check(loadGrid(argv[2]) == 1, "the grid loads");
        check(transform(2544876.5, 5471344.1, 2, 162, 0, 0, &x, &y, 3, 163, 0, 0) == 1,
              "the datum shift with the grid");
        /* A grid too large for memory is served from its open file. */
        check(loadGrid(argv[3]) == 1, "the large grid loads");
        check(!openedByNobody(argv[3]), "the large grid is held open");
        /* An error left behind must not survive the unload either. */
        transform(1e30, 0.0, 6, 163, 0, 0, &x, &y, 6, 163, 0, 0);

        check(FreeLibrary(dll) != 0, "the DLL unloads");
        check(openedByNobody(argv[3]), "the unload closed the grid file");
    }
    printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
