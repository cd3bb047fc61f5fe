// SPDX-License-Identifier: MIT
#include "frame/result_text.h"

#include <cstring>

#include "frame/library_state.h"
#include "platform/writability.h"

namespace tolvex {

bool copyResultText(const TextBuffer &text, char **callerBuffer) {
    // The size is reported as a 16-bit number; the library's texts are far
    // shorter, so the copy below always uses the true length.
    const std::size_t size = static_cast<std::size_t>(text.length()) + 1;
    // A null address of the caller's pointer names no buffer at all: not
    // writable either, rather than a crash.
    char *buffer = callerBuffer != nullptr ? *callerBuffer : nullptr;
    if (!isWritable(buffer, size)) {
        libraryState.neededSize = static_cast<uint16_t>(size);
        recordError(ErrorCode::bufferNotWritable);
        return false;
    }
    std::memcpy(buffer, text.text(), size);
    return true;
}

}  // namespace tolvex
