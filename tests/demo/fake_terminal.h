// SPDX-License-Identifier: MIT
// A terminal for tests: answers key waits from a script and records every
// line and every wait.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/terminal.h"

namespace tolvex::demo::testing {

class FakeTerminal final : public Terminal {
public:
    // Keys answered in turn; once they are used up every wait times out.
    explicit FakeTerminal(std::vector<KeyCode> keys = {}) : keys_(std::move(keys)) {}

    struct Wait {
        int seconds;
        std::size_t linesBefore;  // lines printed when the wait began
    };

    KeyCode WaitKey(int seconds) override {
        waits.push_back({seconds, lines.size()});
        return nextKey_ < keys_.size() ? keys_[nextKey_++] : keyTimeOut;
    }

    bool allKeysUsed() const { return nextKey_ == keys_.size(); }

    std::vector<std::string> lines;
    std::vector<Wait> waits;

protected:
    void writeLine(std::string_view text) override { lines.emplace_back(text); }

private:
    std::vector<KeyCode> keys_;
    std::size_t nextKey_ = 0;
};

// Characters in a UTF-8 line, as a terminal shows them.
inline std::size_t displayWidth(std::string_view utf8) {
    std::size_t width = 0;
    for (const char c : utf8) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return width;
}

}  // namespace tolvex::demo::testing
