// SPDX-License-Identifier: MIT
#include "run.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/io.h"
#include "progress.h"

namespace tolvex::cli {

namespace {

struct Chunk {
    const InputFile *file = nullptr;
    uint64_t sequence = 0;  // its place in the output
    std::string input;
    uint64_t firstLine = 1;
    Layout layout;
    ChunkResult result;
    std::string fatal;  // the run stops here with this message
    int fatalStatus = 0;
};

// Memory for all chunks of a run: input plus output of each.  A chunk is
// small enough that its input, its output and the converter's arrays stay
// in the core's own cache between the passes over it: on two cores, 1 MiB
// chunks made the run a tenth slower than 128 KiB ones.
constexpr std::size_t bytesInFlight = 16u << 20;
constexpr std::size_t largestChunk = 128u << 10;
constexpr std::size_t smallestChunk = 64u << 10;

// The position after the last '\n' in text[from, end), or 0 when there is
// none.  Searched from the end: it is rarely more than a line away.
std::size_t afterLastNewline(const std::string &text, std::size_t from) {
    for (std::size_t i = text.size(); i > from; --i)
        if (text[i - 1] == '\n') return i;
    return 0;
}

// Counted in blocks of 255 bytes with a byte-wide sum, which compiles to
// wide compares; the input is counted by one thread at a time.
uint64_t countNewlines(std::string_view text) {
    uint64_t total = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t block = std::min<std::size_t>(255, text.size() - at);
        uint8_t sum = 0;
        for (std::size_t i = 0; i < block; ++i) sum += text[at + i] == '\n' ? 1 : 0;
        total += sum;
        at += block;
    }
    return total;
}

// Every thread of a run takes the same three turns: it cuts the next chunk
// of whole lines from the input (one thread at a time, so chunks come in
// input order), converts it on its own, and hands it back.  Whoever hands
// back the oldest chunk not yet written writes it, and every chunk after it
// that is ready.  So N threads keep N cores busy, with no thread that only
// reads or only writes, and one thread is the calling thread alone.
class Pipeline {
public:
    Pipeline(const std::vector<InputFile> &inputs, const RunSettings &settings,
             std::shared_ptr<const Grid> grid, int outputFd)
        : inputs_(inputs), settings_(settings), grid_(std::move(grid)), outputFd_(outputFd),
          detector_(settings.layout, settings.conversion, grid_) {
        // A chunk in every thread's hands and as many waiting to be written.
        maxChunks_ = 2 * std::size_t{settings.threads} + 1;
        chunkBytes_ = std::clamp(bytesInFlight / maxChunks_ / 2, smallestChunk, largestChunk);
    }

    RunResult run();

private:
    void work();
    std::unique_ptr<Chunk> takeFreeChunk();
    void release(std::unique_ptr<Chunk> chunk);
    bool cut(Chunk &chunk);
    bool readMore(std::string &text, std::size_t want);
    bool detectLayout(Chunk &chunk);
    void handBack(std::unique_ptr<Chunk> chunk);
    bool write(const Chunk &chunk);

    const std::vector<InputFile> &inputs_;
    const RunSettings &settings_;
    std::shared_ptr<const Grid> grid_;
    const int outputFd_;
    std::size_t chunkBytes_ = 0, maxChunks_ = 0;

    // The input, under inputMutex_.
    std::mutex inputMutex_;
    LayoutDetector detector_;
    std::size_t fileIndex_ = 0;
    bool fileStarted_ = false, fileAtEnd_ = false;
    std::string carry_;  // the start of a line that the last chunk did not end
    uint64_t nextLine_ = 1, nextSequence_ = 0;
    bool inputDone_ = false;

    // The chunks, under mutex_.
    std::mutex mutex_;
    std::condition_variable chunkFreed_;
    std::vector<std::unique_ptr<Chunk>> free_;
    std::size_t chunksMade_ = 0;
    std::map<uint64_t, std::unique_ptr<Chunk>> ready_;  // converted, waiting for their turn
    uint64_t nextToWrite_ = 0;
    bool writing_ = false;   // a thread holds the writer's turn
    bool stopping_ = false;  // nothing more is written

    // The output side: touched only by the thread with the writer's turn.
    RunResult result_;
    std::optional<ProgressBar> progress_;
    uint64_t bytesDone_ = 0;
};

std::unique_ptr<Chunk> Pipeline::takeFreeChunk() {
    std::unique_lock<std::mutex> lock(mutex_);
    chunkFreed_.wait(lock, [&] { return stopping_ || !free_.empty() || chunksMade_ < maxChunks_; });
    if (stopping_) return nullptr;
    if (free_.empty()) {
        ++chunksMade_;
        return std::make_unique<Chunk>();
    }
    std::unique_ptr<Chunk> chunk = std::move(free_.back());
    free_.pop_back();
    return chunk;
}

// Keeps the chunk's buffers for the next one, unless a long line grew them.
void Pipeline::release(std::unique_ptr<Chunk> chunk) {
    if (chunk->input.capacity() > 4 * chunkBytes_) chunk->input = std::string();
    if (chunk->result.output.capacity() > 4 * chunkBytes_) chunk->result.output = std::string();
    chunk->fatal.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(chunk));
    chunkFreed_.notify_one();
}

// Appends what one read of up to `want` bytes gives; false on a read error.
bool Pipeline::readMore(std::string &text, std::size_t want) {
    const std::size_t old = text.size();
    text.resize(old + want);
    const long got = readSome(inputs_[fileIndex_].fd, text.data() + old, want);
    text.resize(old + static_cast<std::size_t>(std::max(got, 0L)));
    if (got == 0) fileAtEnd_ = true;
    return got >= 0;
}

// Layouts are found in line order, before any of the file's lines is converted.
bool Pipeline::detectLayout(Chunk &chunk) {
    std::string_view rest = chunk.input;
    uint64_t lineNumber = chunk.firstLine;
    while (!rest.empty() && !detector_.done()) {
        const std::size_t newline = rest.find('\n');
        const std::size_t length = newline == std::string_view::npos ? rest.size() : newline + 1;
        std::string_view line = withoutLineEnd(rest.substr(0, length));
        if (lineNumber == 1) line.remove_prefix(byteOrderMarkLength(line));
        if (!detector_.feed(line, lineNumber)) return false;
        rest.remove_prefix(length);
        ++lineNumber;
    }
    return true;
}

// Fills `chunk` with the next whole lines of the input, or with the error
// that ends the run; false when the input has nothing more.  Called with
// inputMutex_ held.
bool Pipeline::cut(Chunk &chunk) {
    while (!inputDone_ && fileIndex_ < inputs_.size()) {
        const InputFile &file = inputs_[fileIndex_];
        if (!fileStarted_) {
            fileStarted_ = true;
            fileAtEnd_ = false;
            detector_.reset();
            carry_.clear();
            nextLine_ = 1;
        }
        std::string &text = chunk.input;
        text.assign(carry_);
        carry_.clear();
        bool readable = true;
        while (readable && !fileAtEnd_ && text.size() < chunkBytes_)
            readable = readMore(text, chunkBytes_ - text.size());
        // A chunk ends after its last whole line; a line longer than a
        // chunk makes the chunk longer.
        std::size_t end = afterLastNewline(text, 0);
        while (readable && end == 0 && !fileAtEnd_) {
            const std::size_t searched = text.size();
            readable = readMore(text, std::max(searched, chunkBytes_));
            end = afterLastNewline(text, searched);
        }
        chunk.file = &file;
        chunk.sequence = nextSequence_;
        if (!readable) {
            chunk.input.clear();
            chunk.fatal = "cannot read " + file.name + ": " + lastSystemError();
            chunk.fatalStatus = 1;
            inputDone_ = true;
            ++nextSequence_;
            return true;
        }
        if (fileAtEnd_) end = text.size();
        if (end == 0) {  // the file is done
            ++fileIndex_;
            fileStarted_ = false;
            continue;
        }
        carry_.assign(text, end, std::string::npos);
        text.resize(end);
        ++nextSequence_;
        chunk.firstLine = nextLine_;
        nextLine_ += countNewlines(text);
        if (!detectLayout(chunk)) {
            chunk.input.clear();
            chunk.fatal = file.name + ": " + detector_.error();
            chunk.fatalStatus = 2;
            inputDone_ = true;
            return true;
        }
        chunk.layout = detector_.layout();
        return true;
    }
    inputDone_ = true;
    return false;
}

void Pipeline::work() {
    ChunkConverter converter(settings_.conversion, grid_);
    while (true) {
        std::unique_ptr<Chunk> chunk = takeFreeChunk();
        if (!chunk) return;
        bool more = false;
        {
            std::lock_guard<std::mutex> lock(inputMutex_);
            more = cut(*chunk);
        }
        if (!more) {
            release(std::move(chunk));
            return;
        }
        if (chunk->fatal.empty())
            converter.convert(chunk->input, chunk->layout, chunk->firstLine, chunk->result);
        handBack(std::move(chunk));
    }
}

void Pipeline::handBack(std::unique_ptr<Chunk> chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.emplace(chunk->sequence, std::move(chunk));
    if (writing_) return;  // that thread writes this one too, in its turn
    writing_ = true;
    while (!stopping_ && !ready_.empty() && ready_.begin()->first == nextToWrite_) {
        std::unique_ptr<Chunk> next = std::move(ready_.begin()->second);
        ready_.erase(ready_.begin());
        lock.unlock();
        const bool goOn = write(*next);
        release(std::move(next));
        lock.lock();
        ++nextToWrite_;
        if (!goOn) {
            stopping_ = true;
            chunkFreed_.notify_all();
        }
    }
    writing_ = false;
}

std::string diagnosticsText(const Chunk &chunk, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const Diagnostic &diagnostic = chunk.result.diagnostics[i];
        text += chunk.file->name;
        text += ':';
        text += std::to_string(diagnostic.line);
        text += ": ";
        text += diagnostic.reason;
        text += '\n';
    }
    return text;
}

// Writes one chunk's lines and messages; false when the run stops here.
bool Pipeline::write(const Chunk &chunk) {
    if (!chunk.fatal.empty()) {
        if (progress_) progress_->clear();
        writeAll(standardError, "tolvex: " + chunk.fatal + "\n");
        result_.status = chunk.fatalStatus;
        return false;
    }
    const ChunkResult &converted = chunk.result;
    const bool stopHere = settings_.strict && converted.failed != 0;
    const std::string_view output =
        stopHere ? std::string_view(converted.output).substr(0, converted.outputBeforeFailure)
                 : std::string_view(converted.output);
    if (!writeAll(outputFd_, output)) {
        if (progress_) progress_->clear();
        writeAll(standardError, "tolvex: cannot write the output: " + lastSystemError() + "\n");
        result_.status = 1;
        return false;
    }
    if (!converted.diagnostics.empty()) {
        if (progress_) progress_->clear();
        writeAll(standardError, diagnosticsText(chunk, stopHere ? 1 : converted.diagnostics.size()));
    }
    if (stopHere) {
        result_.status = 1;
        return false;
    }
    result_.points += converted.points;
    result_.failed += converted.failed;
    bytesDone_ += chunk.input.size();
    if (progress_) progress_->update(bytesDone_, result_.points);
    return true;
}

RunResult Pipeline::run() {
    if (settings_.progress) {
        uint64_t total = 0;
        for (const InputFile &file : inputs_) total += file.size;
        progress_.emplace(standardError, total);
    }
    std::vector<std::thread> others;
    for (unsigned i = 1; i < settings_.threads; ++i) others.emplace_back([this] { work(); });
    work();
    for (std::thread &thread : others) thread.join();
    if (progress_) progress_->clear();
    return result_;
}

}  // namespace

RunResult runConversion(const std::vector<InputFile> &inputs, int outputFd,
                        const RunSettings &settings, std::shared_ptr<const Grid> grid) {
    Pipeline pipeline(inputs, settings, std::move(grid), outputFd);
    return pipeline.run();
}

}  // namespace tolvex::cli
