#include "ntv2/grid_file.h"

namespace tolvex {

ErrorCode GridFile::load(const char *) { return ErrorCode::cannotOpenFile; }

}  // namespace tolvex
