// SPDX-License-Identifier: MIT
#include "grid_lookup.h"

namespace tolvex::cli {

std::string findGridFile(const std::string &name, const GridSearch &search) {
    if (search.hasFolder(name) || search.exists(name)) return name;
    std::vector<std::string> folders;
    // Every system takes '/' between folders, Windows '\\' too.
    for (std::string folder : splitList(search.gridPath, search.listSeparator)) {
        if (folder.back() != '/' && folder.back() != '\\') folder += '/';
        folders.push_back(folder);
    }
    for (const std::string &folder :
         {search.programDirectory, search.projUserDirectory, std::string(systemGridDirectory)})
        if (!folder.empty()) folders.push_back(folder);
    for (const std::string &folder : folders)
        if (search.exists(folder + name)) return folder + name;
    return name;
}

GridChoice chooseGrids(const std::vector<std::string> &options, const char *environment,
                       const GridSearch &search) {
    std::vector<std::string> named = options;
    if (named.empty() && environment != nullptr)
        named = splitList(environment, search.listSeparator);
    if (!named.empty()) {
        GridChoice choice{{}, true};
        for (const std::string &name : named) choice.paths.push_back(findGridFile(name, search));
        return choice;
    }
    if (!search.programDirectory.empty()) {
        const std::string beside = search.programDirectory + installedGridName;
        if (search.exists(beside)) return {{beside}, false};
    }
    if (search.exists(systemGridPath)) return {{systemGridPath}, false};
    return {};
}

}  // namespace tolvex::cli
