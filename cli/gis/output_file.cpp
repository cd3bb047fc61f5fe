// SPDX-License-Identifier: MIT
#include "gis/output_file.h"

#include <gdal_priv.h>

#include <filesystem>

#include "platform/io.h"

namespace tolvex::cli::gis {

namespace {

void complain(const std::string &text) { writeAll(standardError, "tolvex: " + text + "\n"); }

bool isAnInput(const std::string &path, const std::vector<std::string> &inputFiles) {
    for (const std::string &input : inputFiles) {
        std::error_code error;
        if (std::filesystem::equivalent(path, input, error)) return true;
    }
    return false;
}

}  // namespace

int makeRoomForOutput(const std::string &output, const std::vector<std::string> &inputFiles,
                      bool overwrite) {
    std::error_code error;
    if (!std::filesystem::exists(output, error)) return 0;
    if (isAnInput(output, inputFiles)) {
        complain("the output " + output + " is also an input; tolvex never overwrites an input");
        return 2;
    }
    if (std::filesystem::is_directory(output, error)) {
        complain(output + " is a directory that exists: name one that does not");
        return 1;
    }
    if (!overwrite) {
        complain(output + " exists: --overwrite replaces it");
        return 1;
    }
    // The dataset's other files go with it (a Shapefile's .dbf, .shx, .prj,
    // .cpg): none may belong to the input.
    GDALDatasetUniquePtr existing(
        GDALDataset::Open(output.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (existing) {
        GDALDriver *driver = existing->GetDriver();
        const CPLStringList files(existing->GetFileList());
        existing.reset();
        for (int i = 0; i < files.size(); ++i) {
            if (isAnInput(files[i], inputFiles)) {
                complain("replacing " + output + " would remove " + files[i] +
                         ", a file of the input");
                return 2;
            }
        }
        if (driver && driver->Delete(output.c_str()) == CE_None) return 0;
    }
    if (!std::filesystem::remove(output, error)) {
        complain("cannot replace " + output + ": " + error.message());
        return 1;
    }
    return 0;
}

}  // namespace tolvex::cli::gis
