// SPDX-License-Identifier: MIT
// What the tool needs to look grid files up by name: PROJ's folder for the
// user's own grids, how one environment variable lists several paths, and
// whether a path names a folder at all.
#pragma once

#include <string>

namespace tolvex::programs {

// PROJ's folder for the user's own grid files, where QGIS and projsync put
// them, with its separator at the end: $XDG_DATA_HOME/proj/, else
// $HOME/.local/share/proj/ (POSIX); %LOCALAPPDATA%\proj\ (Windows).  Empty
// when the environment does not tell.
std::string projUserDirectory();

// The separator of a list of paths in one environment variable: ':' on
// POSIX, ';' on Windows.
char pathListSeparator();

// Whether `path` names a folder, rather than being a bare file name.
bool hasFolder(const std::string &path);

}  // namespace tolvex::programs
