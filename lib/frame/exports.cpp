// SPDX-License-Identifier: MIT
// The seven exported functions.  Each runs inside the frame: the lock is
// taken while multithreading is on and left exactly when it was taken, and
// nothing thrown inside ever crosses the C interface.
#include "tolvex.h"

#include <new>

#include "engine/grid.h"
#include "frame/error_text.h"
#include "frame/library_state.h"
#include "frame/result_text.h"
#include "platform/load_hooks.h"
#include "text/text_buffer.h"

namespace tolvex {
namespace {

constexpr bool build64 = sizeof(void *) == 8;
constexpr const char *libraryName = build64 ? "TOLVEX64" : "TOLVEX32";
constexpr const char *versionNumber = "3.00";
constexpr const char *versionLanguage = " C++ ";
constexpr const char *versionPlatform = build64 ? "x64" : "x86";
constexpr const char *lineBreak = "\r\n";
constexpr const char *makerLines[] = {
    "Copyright (c) 2026 the Tolvex authors, MIT License",
    "Kartwerk Geosoftware",
    "Postfach 1207",
    "D-37001 Goettingen, Germany",
};

class ExportFrame {
public:
    ExportFrame() : locked_(libraryState.multithreading) {
        if (locked_) libraryState.lock.enter();
    }
    ~ExportFrame() {
        if (locked_) libraryState.lock.leave();
    }
    ExportFrame(const ExportFrame &) = delete;
    ExportFrame &operator=(const ExportFrame &) = delete;

private:
    const bool locked_;
};

// Runs `body` inside the frame; anything thrown is reported as a memory
// problem, the only failure the library's own code can throw.
template <typename Body>
int32_t framed(Body body) {
    ExportFrame frame;
    try {
        return body() ? 1 : 0;
    } catch (...) {
        recordError(ErrorCode::outOfMemory);
        return 0;
    }
}

}  // namespace
}  // namespace tolvex

using namespace tolvex;

extern "C" {

TOLVEX_API int32_t TOLVEX_CALL coordtransbeta(double nCoordXS, double nCoordYS,
                                              uint16_t nCoordSysS, uint16_t nRefSysS,
                                              uint16_t nStripS, int32_t lNoStripS,
                                              double *nCoordXT, double *nCoordYT,
                                              uint16_t nCoordSysT, uint16_t nRefSysT,
                                              uint16_t nStripT, int32_t lNoStripT) {
    const TransformRequest request{nCoordXS,  nCoordYS, nCoordSysS, nRefSysS,
                                   nStripS,   lNoStripS != 0, nCoordSysT, nRefSysT,
                                   nStripT,   lNoStripT != 0};
    return framed([&] {
        CoordPair result;
        const ErrorCode error = libraryState.transformer().transform(request, result);
        // A failure writes the zeros the pipeline gave.
        *nCoordXT = result.x;
        *nCoordYT = result.y;
        if (error == ErrorCode::none) [[likely]]
            return true;
        recordError(error);
        return false;
    });
}

TOLVEX_API int32_t TOLVEX_CALL setntvbinaryfile(const char *path) {
    // A null path names nothing, like an empty one.
    const TextBuffer pathCopy(path ? path : "");
    return framed([&] {
        // From here on the grid must outlive any thread still inside a call
        // when the process exits.
        keepStateAtProcessExit();
        Transformer &transformer = libraryState.transformer();
        std::shared_ptr<const Grid> loaded;
        bool pastOverview = false;
        const ErrorCode error = Grid::load(pathCopy.text(), loaded, &pastOverview);
        if (error == ErrorCode::none) {
            // Forgets the cache whatever numbers the last call used: the new
            // grid's ellipsoids are checked before its first use.
            transformer.setGrid(std::move(loaded));
            return true;
        }
        // An earlier grid stays only when it is held in memory and the new
        // file failed before its overview header was accepted.
        const std::shared_ptr<const Grid> &held = transformer.grid();
        const bool keep = held && !pastOverview && !held->nodesOnFile();
        // Even the first call, failing, leaves a grid slot: later datum
        // shifts then report 23 in the datum stage's turn.
        if (!keep) transformer.setGrid(nullptr);
        recordError(error);
        return false;
    });
}

TOLVEX_API int32_t TOLVEX_CALL getauthor(char **pszText) {
    return framed([&] {
        TextBuffer text(libraryName);
        text.append(" ").append(versionNumber);
        for (const char *line : makerLines) text.append(lineBreak).append(line);
        return copyResultText(text, pszText);
    });
}

TOLVEX_API int32_t TOLVEX_CALL getdllversion(char **pszText) {
    return framed([&] {
        TextBuffer text;
        text.append(versionNumber).append(versionLanguage).append(versionPlatform);
        return copyResultText(text, pszText);
    });
}

TOLVEX_API int32_t TOLVEX_CALL geterrorcode(char **pszText) {
    return framed([&] {
        const TextBuffer text = errorText(libraryState.lastError, libraryState.neededSize);
        libraryState.lastError = 0;
        return copyResultText(text, pszText);
    });
}

// Takes no lock: it switches whether the others take one.
TOLVEX_API int32_t TOLVEX_CALL setmultithreading(int32_t lMultithreading) {
    // Threads that may be inside a call when the process exits need the
    // state and the lock to stay.
    if (lMultithreading != 0) keepStateAtProcessExit();
    libraryState.multithreading = lMultithreading != 0;
    return 1;
}

TOLVEX_API int32_t TOLVEX_CALL setstaticuse(int32_t lStaticUse) {
    return framed([&] {
        libraryState.transformer().setAlwaysRecompute(lStaticUse == 0);
        return true;
    });
}

}  // extern "C"
