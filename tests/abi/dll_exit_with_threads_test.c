/* SPDX-License-Identifier: MIT */
/* A program that ends while its threads are inside the DLL: the process
 * must end at once with the program's own status, neither hanging on the
 * library's lock nor crashing in a release under running threads.
 *   dll_exit_with_threads_test <grid-file> */
#include <windows.h>

#include <stdio.h>

#include "tolvex.h"

static volatile LONG callsMade = 0;

static DWORD WINAPI transformForever(LPVOID unused) {
    (void)unused;
    for (;;) {
        double x, y;
        coordtransbeta(2544876.5, 5471344.1, 2, 162, 0, 0, &x, &y, 3, 163, 0, 0);
        InterlockedIncrement(&callsMade);
    }
    return 0;
}

int main(int argc, char **argv) {
    int i;
    if (argc != 2 || setmultithreading(1) != 1 || setntvbinaryfile(argv[1]) != 1) {
        fprintf(stderr, "usage: dll_exit_with_threads_test <grid-file>; the grid must load\n");
        return 2;
    }
    for (i = 0; i < 4; ++i) {
        if (CreateThread(NULL, 0, transformForever, NULL, 0, NULL) == NULL) return 3;
    }
    while (callsMade < 1000) Sleep(1);
    /* Returning from main ends the process with the threads still running. */
    return 0;
}
