// SPDX-License-Identifier: MIT
#include "grid_store.h"

#include <sys/stat.h>

#include <map>
#include <optional>

#include "engine/grid.h"
#include "engine/grid_chain.h"
#include "engine/grid_fit.h"
#include "engine/messages.h"
#include "gridfiles/grid_files.h"

namespace tolvex::postgres {

namespace {

// Turns the grid names of a request into one shared chain of loaded grids, reading a file again
// only if its earlier load failed. loadGrids picks the list of names, findGrid makes each a path,
// and the paths in their order form the key of the chain cache; only when that key is new does
// loadGrid fetch the single grids, from their own cache or from disk. Failures come back as false
// with the problem filled in. findMisfit works on the result of a loadGrids call that succeeded.
// Both caches are plain maps without a lock, so calls must follow one another.
constexpr const char *systemGridFolder = "/usr/share/proj/";
constexpr const char *systemGrid = "/usr/share/proj/BETA2007.gsb";
constexpr const char *namingHint =
    "Name the grid files with grids => ARRAY['BETA2007.gsb'], or set tolvex.grids for every call; "
    "bare file names are looked for in the folders of tolvex.grid_path and in /usr/share/proj.";

// Loaded grids by path, and chains by their paths one per line: the
// backend's whole cache, never emptied (a grid changed on disk is seen by
// the next backend).
std::map<std::string, std::shared_ptr<const Grid>> &loadedGrids() {
    static std::map<std::string, std::shared_ptr<const Grid>> grids;
    return grids;
}

std::map<std::string, std::shared_ptr<const GridChain>> &loadedChains() {
    static std::map<std::string, std::shared_ptr<const GridChain>> chains;
    return chains;
}

bool exists(const std::string &path) {
    struct stat facts;
    // stat follows symbolic links and accepts a directory too. It also fails when a folder on the
    // way may not be searched, so such a file is reported as not found.
    return stat(path.c_str(), &facts) == 0;
}

// The file `name` stands for, or nothing with the paths tried.
std::optional<std::string> findGrid(const std::string &name, const GridRequest &request,
                                    std::string &tried) {
    // One slash anywhere is enough to skip the folder search. The name alone then goes into
    // `tried`, by which loadGrids knows to leave out the "looked for" part.
    if (name.find('/') != std::string::npos) {
        if (exists(name)) return name;
        tried = name;
        return std::nullopt;
    }
    std::vector<std::string> folders = request.folders;
    // Last in the list, so a file of the same name in one of the request's folders wins.
    folders.push_back(systemGridFolder);
    for (std::string folder : folders) {
        if (folder.back() != '/') folder += '/';
        const std::string path = folder + name;
        if (exists(path)) return path;
        // With the folder /srv/grids and the name a.gsb this ends as "/srv/grids/a.gsb,
        // /usr/share/proj/a.gsb".
        tried += (tried.empty() ? "" : ", ") + path;
    }
    return std::nullopt;
}

bool loadGrid(const std::string &path, std::shared_ptr<const Grid> &grid, GridProblem &problem) {
    auto &grids = loadedGrids();
    if (const auto found = grids.find(path); found != grids.end()) {
        grid = found->second;
        return true;
    }
    std::string reason;
    const ErrorCode error = loadGridFile(path, grid, &reason);
    if (error == ErrorCode::none) {
        // Only a grid that loaded is kept; after a failure the next call tries the file anew.
        grids.emplace(path, grid);
        return true;
    }
    if (reason.empty()) reason = errorMessage(static_cast<uint16_t>(error), MessageLanguage::english);
    problem.outcome = error == ErrorCode::outOfMemory  ? TOLVEX_OUT_OF_MEMORY
                      : error == ErrorCode::readError ? TOLVEX_GRID_DAMAGED
                                                      : TOLVEX_GRID_UNREADABLE;
    problem.message = "grid file \"" + path + "\" cannot be loaded: " + reason + " (error " +
                      std::to_string(static_cast<int>(error)) + ")";
    problem.hint = problem.outcome == TOLVEX_GRID_UNREADABLE
                       ? "The server's user (postgres) must be able to read the file."
                       : "";
    return false;
}

}  // namespace

bool loadGrids(const GridRequest &request, LoadedGrids &grids, GridProblem &problem) {
    // The call's names replace the defaults and are not added to them.
    const std::vector<std::string> &names = request.named ? request.names : request.defaults;
    // Drops the paths and chain of an earlier use, since the paths below are appended. After a
    // failure the chain stays null, though some paths may be set.
    grids = LoadedGrids{};
    if (names.empty()) {
        if (!exists(systemGrid)) {
            problem.outcome = TOLVEX_GRID_MISSING;
            problem.message = std::string("no grid file for the datum shift between DHDN90 and "
                                          "ETRS89: ") +
                              systemGrid + " is missing";
            problem.hint = std::string("Install Debian's package proj-data, which brings it. ") +
                           namingHint;
            return false;
        }
        grids.paths.push_back(systemGrid);
    }
    for (const std::string &name : names) {
        std::string tried;
        const std::optional<std::string> path = findGrid(name, request, tried);
        if (!path) {
            problem.outcome = TOLVEX_GRID_MISSING;
            problem.message = "grid file \"" + name + "\" not found" +
                              (tried == name ? "" : " (looked for " + tried + ")");
            problem.hint = namingHint;
            return false;
        }
        grids.paths.push_back(*path);
    }
    // Counted before any file is opened. A grid named twice counts twice.
    if (grids.paths.size() > GridChain::maxGrids) {
        problem.outcome = TOLVEX_BAD_ARGUMENT;
        problem.message = "more than " + std::to_string(GridChain::maxGrids) + " grid files";
        return false;
    }

    std::string key;
    // The line end keeps neighbouring paths apart, and the order counts: "a\nb\n" and "b\na\n" are
    // two chains, though they share their loaded grids.
    for (const std::string &path : grids.paths) key += path + '\n';
    auto &chains = loadedChains();
    if (const auto found = chains.find(key); found != chains.end()) {
        grids.chain = found->second;
        return true;
    }
    std::vector<std::shared_ptr<const Grid>> loaded;
    for (const std::string &path : grids.paths) {
        std::shared_ptr<const Grid> grid;
        // Grids loaded before the one that fails stay cached, but no chain is stored.
        if (!loadGrid(path, grid, problem)) return false;
        loaded.push_back(std::move(grid));
    }
    grids.chain = std::make_shared<const GridChain>(std::move(loaded));
    chains.emplace(key, grids.chain);
    return true;
}

bool findMisfit(const LoadedGrids &grids, const CoordinateSystem &source,
                const CoordinateSystem &target, GridProblem &problem) {
    // True means trouble here, the reverse of loadGrids. The misfit's grid number also indexes
    // `paths`, which works because paths and chain are built in the same order.
    const std::optional<GridMisfit> misfit = findGridMisfit(*grids.chain, source, target);
    if (!misfit) return false;
    problem.outcome = TOLVEX_GRID_MISFIT;
    problem.message = "grid file \"" + grids.paths[misfit->grid] + "\" does not fit " +
                      misfit->shift + ": " + misfit->reason;
    problem.hint = "Name a grid for this datum shift, such as BETA2007.gsb.";
    return true;
}

}  // namespace tolvex::postgres
