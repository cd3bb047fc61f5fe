// SPDX-License-Identifier: MIT
// ByteBuffer: the bytes of a chunk, in or out.  Unlike a std::string it
// grows without clearing the new bytes first, which a chunk read from a
// file, or written into through a raw pointer, would only overwrite: on
// every chunk that cost as much as splitting its lines.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace tolvex::cli {

class ByteBuffer {
public:
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    char *data() { return bytes_.get(); }
    const char *data() const { return bytes_.get(); }
    operator std::string_view() const { return {bytes_.get(), size_}; }

    // New bytes are left as they were: the caller writes them.
    void resize(std::size_t size) {
        if (size > capacity_) reserve(std::max(size, 2 * capacity_));
        size_ = size;
    }
    void clear() { size_ = 0; }
    void assign(std::string_view text) {
        resize(text.size());
        if (!text.empty()) std::memcpy(bytes_.get(), text.data(), text.size());
    }
    // Gives the memory back.
    void release() {
        bytes_.reset();
        size_ = capacity_ = 0;
    }

private:
    void reserve(std::size_t capacity) {
        std::unique_ptr<char[]> bytes(new char[capacity]);
        if (size_ != 0) std::memcpy(bytes.get(), bytes_.get(), size_);
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace tolvex::cli
