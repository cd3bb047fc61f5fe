// SPDX-License-Identifier: MIT
#include "run.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/io.h"
#include "progress.h"

namespace tolvex::cli {

namespace {

struct Chunk {
    const InputFile *file = nullptr;
    std::string input;
    uint64_t firstLine = 1;
    Layout layout;
    ChunkResult result;
    bool converted = false;
    bool last = false;     // nothing follows
    std::string fatal;     // the run stops here with this message
    int fatalStatus = 0;
};

// Memory for all chunks in flight: input plus output of each.
constexpr std::size_t bytesInFlight = 16u << 20;
constexpr std::size_t largestChunk = 1u << 20;
constexpr std::size_t smallestChunk = 64u << 10;

class Pipeline {
public:
    Pipeline(const std::vector<InputFile> &inputs, const RunSettings &settings,
             std::shared_ptr<const Grid> grid)
        : inputs_(inputs), settings_(settings), grid_(std::move(grid)),
          detector_(settings.layout, settings.conversion, grid_) {
        const std::size_t slots = 2 * std::size_t{settings.threads} + 1;
        chunkBytes_ = std::clamp(bytesInFlight / slots / 2, smallestChunk, largestChunk);
        maxInFlight_ = slots;
    }

    RunResult run(int outputFd);

private:
    void readAll();
    void dispatch(std::unique_ptr<Chunk> chunk);
    void work();
    bool detectLayout(Chunk &chunk);

    const std::vector<InputFile> &inputs_;
    const RunSettings &settings_;
    std::shared_ptr<const Grid> grid_;
    LayoutDetector detector_;
    std::size_t chunkBytes_ = 0, maxInFlight_ = 0;

    std::mutex mutex_;
    std::condition_variable readerWaits_, workersWait_, writerWaits_;
    std::deque<std::unique_ptr<Chunk>> inOrder_;  // every chunk in flight, oldest first
    std::deque<Chunk *> toConvert_;
    bool stopping_ = false;   // the writer needs nothing more
    bool readerDone_ = false;
};

void Pipeline::dispatch(std::unique_ptr<Chunk> chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    readerWaits_.wait(lock, [&] { return stopping_ || inOrder_.size() < maxInFlight_; });
    if (stopping_) return;
    Chunk *raw = chunk.get();
    const bool convert = raw->fatal.empty() && !raw->last;
    if (!convert) raw->converted = true;
    inOrder_.push_back(std::move(chunk));
    if (convert) {
        toConvert_.push_back(raw);
        workersWait_.notify_one();
    } else {
        writerWaits_.notify_one();
    }
}

// The reader alone finds each file's layout, in line order, before any of
// the file's lines is converted.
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

// The position after the last '\n' in text[from, end), or 0 when there is none.
std::size_t afterLastNewline(const std::string &text, std::size_t from) {
    for (std::size_t i = text.size(); i > from; --i)
        if (text[i - 1] == '\n') return i;
    return 0;
}

void Pipeline::readAll() {
    std::string pending;
    for (const InputFile &file : inputs_) {
        detector_.reset();
        pending.clear();
        uint64_t nextLine = 1;
        bool atEnd = false;
        // Appends what the next read gives; false on a read error.
        auto readMore = [&] {
            const std::size_t old = pending.size();
            const std::size_t want = std::max(chunkBytes_ - std::min(chunkBytes_, old),
                                              std::size_t{64} << 10);
            pending.resize(old + want);
            const long got = readSome(file.fd, pending.data() + old, want);
            pending.resize(old + static_cast<std::size_t>(std::max(got, 0L)));
            if (got == 0) atEnd = true;
            return got >= 0;
        };
        while (true) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_) return;
            }
            bool readable = true;
            while (readable && !atEnd && pending.size() < chunkBytes_) readable = readMore();
            // A chunk ends after its last whole line; a line longer than a
            // chunk makes the chunk longer.
            std::size_t cut = afterLastNewline(pending, 0);
            while (readable && cut == 0 && !atEnd) {
                const std::size_t searched = pending.size();
                readable = readMore();
                cut = afterLastNewline(pending, searched);
            }
            if (!readable) {
                auto chunk = std::make_unique<Chunk>();
                chunk->file = &file;
                chunk->fatal = "cannot read " + file.name + ": " + lastSystemError();
                chunk->fatalStatus = 1;
                dispatch(std::move(chunk));
                return;
            }
            if (atEnd) cut = pending.size();
            if (cut == 0) break;
            auto chunk = std::make_unique<Chunk>();
            chunk->file = &file;
            chunk->input.assign(pending, 0, cut);
            pending.erase(0, cut);
            chunk->firstLine = nextLine;
            nextLine += static_cast<uint64_t>(
                std::count(chunk->input.begin(), chunk->input.end(), '\n'));
            if (!detectLayout(*chunk)) {
                chunk->input.clear();
                chunk->fatal = file.name + ": " + detector_.error();
                chunk->fatalStatus = 2;
                dispatch(std::move(chunk));
                return;
            }
            chunk->layout = detector_.layout();
            dispatch(std::move(chunk));
        }
    }
    auto end = std::make_unique<Chunk>();
    end->last = true;
    dispatch(std::move(end));
}

void Pipeline::work() {
    ChunkConverter converter(settings_.conversion, grid_);
    while (true) {
        Chunk *chunk = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            workersWait_.wait(lock, [&] { return stopping_ || readerDone_ || !toConvert_.empty(); });
            if (toConvert_.empty()) {
                if (stopping_ || readerDone_) return;
                continue;
            }
            chunk = toConvert_.front();
            toConvert_.pop_front();
        }
        converter.convert(chunk->input, chunk->layout, chunk->firstLine, chunk->result);
        std::lock_guard<std::mutex> lock(mutex_);
        chunk->converted = true;
        writerWaits_.notify_one();
    }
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

RunResult Pipeline::run(int outputFd) {
    RunResult result;
    std::optional<ProgressBar> progress;
    if (settings_.progress) {
        uint64_t total = 0;
        for (const InputFile &file : inputs_) total += file.size;
        progress.emplace(standardError, total);
    }
    std::thread reader([this] {
        readAll();
        std::lock_guard<std::mutex> lock(mutex_);
        readerDone_ = true;
        workersWait_.notify_all();
        writerWaits_.notify_one();
    });
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < settings_.threads; ++i) workers.emplace_back([this] { work(); });

    uint64_t bytesDone = 0;
    while (true) {
        std::unique_ptr<Chunk> chunk;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            writerWaits_.wait(lock, [&] {
                return (!inOrder_.empty() && inOrder_.front()->converted) ||
                       (readerDone_ && inOrder_.empty());
            });
            if (inOrder_.empty()) break;  // the reader stopped on its own
            chunk = std::move(inOrder_.front());
            inOrder_.pop_front();
            readerWaits_.notify_one();
        }
        if (chunk->last) break;
        if (!chunk->fatal.empty()) {
            if (progress) progress->clear();
            writeAll(standardError, "tolvex: " + chunk->fatal + "\n");
            result.status = chunk->fatalStatus;
            break;
        }
        const ChunkResult &converted = chunk->result;
        const bool stopHere = settings_.strict && converted.failed != 0;
        const std::string_view output =
            stopHere ? std::string_view(converted.output).substr(0, converted.outputBeforeFailure)
                     : std::string_view(converted.output);
        if (!writeAll(outputFd, output)) {
            if (progress) progress->clear();
            writeAll(standardError, "tolvex: cannot write the output: " + lastSystemError() + "\n");
            result.status = 1;
            break;
        }
        if (!converted.diagnostics.empty()) {
            if (progress) progress->clear();
            writeAll(standardError,
                     diagnosticsText(*chunk, stopHere ? 1 : converted.diagnostics.size()));
        }
        if (stopHere) {
            result.status = 1;
            break;
        }
        result.points += converted.points;
        result.failed += converted.failed;
        bytesDone += chunk->input.size();
        if (progress) progress->update(bytesDone, result.points);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        readerWaits_.notify_all();
        workersWait_.notify_all();
    }
    reader.join();
    for (std::thread &worker : workers) worker.join();
    if (progress) progress->clear();
    return result;
}

}  // namespace

RunResult runConversion(const std::vector<InputFile> &inputs, int outputFd,
                        const RunSettings &settings, std::shared_ptr<const Grid> grid) {
    Pipeline pipeline(inputs, settings, std::move(grid));
    return pipeline.run(outputFd);
}

}  // namespace tolvex::cli
