// SPDX-License-Identifier: MIT
#include "page_conversion.h"

#include <map>

#include "engine/grid_chain.h"
#include "engine/grid_fit.h"
#include "engine/messages.h"
#include "gridfiles/grid_files.h"
#include "platform/io.h"
#include "run.h"
#include "texts.h"

namespace tolvex::web {

namespace {

bool sameDatum(const CoordinateSystem &a, const CoordinateSystem &b) {
    // WGS84 is taken as ETRS89.
    auto datum = [](const CoordinateSystem &system) {
        return system.refSys == 10 ? uint16_t{163} : system.refSys;
    };
    return datum(a) == datum(b);
}

}  // namespace

ErrorCode checkGrid(const std::string &path, std::shared_ptr<const Grid> *grid) {
    // Grids stay loaded: the page converts a preview at every change of an
    // option, and a user's grid may be large.
    static std::map<std::string, std::shared_ptr<const Grid>> loaded;
    auto found = loaded.find(path);
    if (found == loaded.end()) {
        std::shared_ptr<const Grid> fresh;
        const ErrorCode error = Grid::load(path.c_str(), fresh);
        if (error != ErrorCode::none) return error;
        // The page's grid serves both directions between DHDN90 and ETRS89,
        // which ask the same of its ellipsoids: a grid for another datum is
        // refused now rather than failing every point.
        const GridChain alone({fresh});
        if (findGridMisfit(alone, CoordinateSystem{6, 162, 0, false},
                           CoordinateSystem{6, 163, 0, false}))
            return ErrorCode::gridMismatch;
        found = loaded.emplace(path, std::move(fresh)).first;
    }
    if (grid) *grid = found->second;
    return ErrorCode::none;
}

const char *const quasigeoidMissing =
    "no quasigeoid loaded.  Heights between ETRS89 (+h) and DHHN2016 (+dhhn2016) need the "
    "German quasigeoid GCG2016 of the BKG (Bundesamt fuer Kartographie und Geodaesie), licensed "
    "CC BY 4.0: download it from the BKG's download pages (GCG2016, as text: GCG2016.txt) or "
    "take a GTX copy (GCG2016.gtx), and load it into the page.";

ErrorCode checkQuasigeoid(const std::string &path, std::shared_ptr<const VerticalGrid> *quasigeoid,
                          std::string *problem) {
    // Kept like the grids: the preview converts again at every change.
    static std::map<std::string, std::shared_ptr<const VerticalGrid>> loaded;
    auto found = loaded.find(path);
    if (found == loaded.end()) {
        std::shared_ptr<const VerticalGrid> fresh;
        std::string why;
        const ErrorCode error = loadQuasigeoidFile(path, fresh, why);
        if (error != ErrorCode::none) {
            if (problem) *problem = why;
            return error;
        }
        found = loaded.emplace(path, std::move(fresh)).first;
    }
    if (quasigeoid) *quasigeoid = found->second;
    return ErrorCode::none;
}

PageRequest readRequest(const std::vector<std::string> &arguments) {
    PageRequest request;
    std::vector<const char *> argv{"tolvex"};
    for (const std::string &argument : arguments) argv.push_back(argument.c_str());
    cli::Options &options = request.options;
    request.error = cli::parseOptions(static_cast<int>(argv.size()), argv.data(), options);
    if (request.error.empty() &&
        (options.action != cli::Options::Action::convert || options.files.empty() ||
         options.outputPath.empty() || !options.outputDirectory.empty()))
        request.error = "the page names its input files and one output file";
    if (!request.error.empty()) {
        request.status = 2;
        return request;
    }
    // The quasigeoid before the grids, as the tool loads it: heights between
    // ETRS89 systems need no grid at all.
    if (options.layout.heights) {
        std::string problem;
        if (options.geoidPath.empty()) {
            request.error = quasigeoidMissing;
            request.status = 1;
            return request;
        }
        if (checkQuasigeoid(options.geoidPath, &request.quasigeoid, &problem) != ErrorCode::none) {
            request.error = "cannot load the quasigeoid " + options.geoidPath + ": " + problem + ".";
            request.status = 1;
            return request;
        }
    }
    if (sameDatum(options.conversion.source, options.conversion.target)) return request;
    if (options.gridPaths.empty()) {
        request.error = "no grid file found.";
        request.status = 1;
        return request;
    }
    std::vector<std::shared_ptr<const Grid>> grids;
    for (const std::string &path : options.gridPaths) {
        std::shared_ptr<const Grid> grid;
        if (const ErrorCode error = checkGrid(path, &grid); error != ErrorCode::none) {
            request.error = "cannot load the grid " + path + ": " +
                            errorMessage(static_cast<uint16_t>(error), MessageLanguage::english) +
                            ".";
            request.status = 1;
            return request;
        }
        grids.push_back(std::move(grid));
    }
    request.grids = std::make_shared<const GridChain>(std::move(grids));
    return request;
}

PageRun convertForPage(const PageRequest &request, const std::string &messagesPath,
                       const std::function<void(uint64_t, uint64_t)> &progressed) {
    PageRun run;
    const cli::OpenedFile messages = cli::openForWriting(messagesPath);
    if (messages.fd < 0) {
        run.status = 1;
        return run;
    }
    auto complain = [&](const std::string &text) {
        cli::writeAll(messages.fd, "tolvex: " + text + "\n");
    };
    run.status = request.status;
    if (run.status != 0) complain(request.error);
    const cli::Options &options = request.options;
    std::vector<cli::InputFile> inputs;
    for (const std::string &name : run.status == 0 ? options.files : std::vector<std::string>{}) {
        cli::OpenedFile file;
        if (!cli::examine(name, file)) {
            complain("cannot open " + name + ": " + file.error);
            run.status = 1;
        }
        inputs.push_back({name, name, file.size});
    }
    if (run.status == 0) {
        cli::RunSettings settings;
        settings.conversion = options.conversion;
        settings.conversion.quasigeoid = request.quasigeoid;
        settings.layout = options.layout;
        settings.threads = 1;
        settings.strict = options.strict;
        settings.sayReading = !options.quiet;
        settings.chunkBytes = options.chunkBytes;
        settings.messageFd = messages.fd;
        settings.progressed = progressed;
        const cli::RunResult result =
            cli::runConversion(inputs, options.outputPath, settings, request.grids);
        run.status = result.status;
        run.points = result.points;
        run.failed = result.failed;
        if (run.status == 0 && result.failed != 0) {
            cli::writeAll(messages.fd, cli::summaryText(options.conversion.language,
                                                        result.failed, result.points) +
                                           "\n");
            run.status = 1;
        }
    }
    cli::closeFile(messages.fd);
    return run;
}

}  // namespace tolvex::web
