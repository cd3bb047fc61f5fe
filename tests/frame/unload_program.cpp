// SPDX-License-Identifier: MIT
// The library leaving a process, driven by unload_tests.cmake:
//
//   unload_program exit GRID [LIBRARY]
//       turns multithreading on, loads GRID, starts worker threads that
//       transform without end, and returns from main while they are inside
//       the library.  The unload notification at exit must leave them
//       nothing freed, closed or destroyed: exit status 0, no sanitizer
//       report, no crash.
//   unload_program dlclose GRID LIBRARY
//       binds LIBRARY, loads GRID with multithreading on, transforms, and
//       unbinds it: every descriptor it opened must be closed again (and,
//       under LeakSanitizer, no memory left behind).
//
// Without LIBRARY the program uses the library it was linked with.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#ifdef TOLVEX_LINKED
#include "tolvex.h"
#endif

namespace {

using CoordTransBeta = int32_t (*)(double, double, uint16_t, uint16_t, uint16_t, int32_t,
                                   double *, double *, uint16_t, uint16_t, uint16_t, int32_t);
using SetNtvBinaryFile = int32_t (*)(const char *);
using SetMultithreading = int32_t (*)(int32_t);

struct Exports {
    CoordTransBeta coordtransbeta = nullptr;
    SetNtvBinaryFile setntvbinaryfile = nullptr;
    SetMultithreading setmultithreading = nullptr;
};

bool bind(void *library, Exports &exports) {
    exports.coordtransbeta = reinterpret_cast<CoordTransBeta>(dlsym(library, "coordtransbeta"));
    exports.setntvbinaryfile =
        reinterpret_cast<SetNtvBinaryFile>(dlsym(library, "setntvbinaryfile"));
    exports.setmultithreading =
        reinterpret_cast<SetMultithreading>(dlsym(library, "setmultithreading"));
    return exports.coordtransbeta && exports.setntvbinaryfile && exports.setmultithreading;
}

constexpr int workerCount = 8;
// Globals, not main's locals: the workers outlive main's stack frame.
Exports exports;
std::atomic<int> workersInside{0};

void work(int worker) {
    workersInside.fetch_add(1);
    for (long i = 0;; ++i) {
        double x = 0.0, y = 0.0;
        // Both shift directions, so that every call runs the datum set-up
        // and reads the grid; points in Germany and in Switzerland, so that
        // BeTA2007 and CHENYX06 both have points inside.
        const bool forward = (i + worker) % 2 == 0;
        const bool swiss = i % 4 < 2;
        const double longitude = (swiss ? 7.2 : 9.1) + (i % 1000) * 0.0015;
        const double latitude = (swiss ? 46.6 : 50.2) + worker * 0.05;
        exports.coordtransbeta(longitude, latitude, 6, forward ? 162 : 163, 0, 0, &x, &y, 6,
                               forward ? 163 : 162, 0, 0);
    }
}

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

int exitWithWorkersInside(const char *grid) {
    exports.setmultithreading(1);
    if (exports.setntvbinaryfile(grid) != 1) {
        std::fprintf(stderr, "cannot load %s\n", grid);
        return 2;
    }
    for (int w = 0; w < workerCount; ++w) std::thread(work, w).detach();
    while (workersInside.load() < workerCount) std::this_thread::yield();
    // Let them run into every part of a call before the process leaves.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 0;
}

int unloadReleasesEverything(const char *grid, const char *libraryPath) {
    const int before = openDescriptors();
    void *library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr || !bind(library, exports)) {
        std::fprintf(stderr, "cannot bind %s\n", libraryPath);
        return 2;
    }
    exports.setmultithreading(1);
    if (exports.setntvbinaryfile(grid) != 1) {
        std::fprintf(stderr, "cannot load %s\n", grid);
        return 2;
    }
    // One point in Germany, one in Switzerland: the grid holds one of them.
    double x = 0.0, y = 0.0;
    if (exports.coordtransbeta(9.5, 50.5, 6, 162, 0, 0, &x, &y, 6, 163, 0, 0) +
            exports.coordtransbeta(7.5, 46.8, 6, 162, 0, 0, &x, &y, 6, 163, 0, 0) !=
        1) {
        std::fprintf(stderr, "the transformation failed\n");
        return 2;
    }
    if (dlclose(library) != 0) return 2;
    const int after = openDescriptors();
    if (after != before) {
        std::fprintf(stderr, "%d descriptors open before, %d after unloading\n", before, after);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    const char *library = argc > 3 ? argv[3] : nullptr;
    if (std::strcmp(argv[1], "dlclose") == 0 && library) return unloadReleasesEverything(argv[2], library);
    if (std::strcmp(argv[1], "exit") != 0) return 2;
    if (library) {
        void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr || !bind(handle, exports)) return 2;
    } else {
#ifdef TOLVEX_LINKED
        exports = {coordtransbeta, setntvbinaryfile, setmultithreading};
#else
        return 2;
#endif
    }
    return exitWithWorkersInside(argv[2]);
}
