// Paths are 8-bit strings in the ANSI code page, as the char* interface
// implies: the ...A functions and fopen take them as they are.
#include "platform/file_system.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>

namespace tolvex {

bool pathExists(const char *path) {
    if (path == nullptr || path[0] == '\0') return false;
    // Attributes are found for files of any size; no handle is opened.
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Another program may have the grid open, even for writing (an editor, a
// copy in progress): this reader denies nobody anything.  A directory
// cannot be opened here, so it is refused at the open as on POSIX.
std::FILE *openForSharedReading(const char *path) {
    const HANDLE handle = CreateFileA(path, GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE *file = _fdopen(descriptor, "rb");
    if (file == nullptr) _close(descriptor);  // closes the handle too
    return file;
}

}  // namespace tolvex
