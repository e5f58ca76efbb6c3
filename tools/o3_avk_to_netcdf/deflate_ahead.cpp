// SPDX-License-Identifier: BSD-3-Clause
#include "deflate_ahead.h"

#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

namespace o3avk::export_nc {

namespace {

using compress_function = int (*)(Bytef*, uLongf*, const Bytef*, uLong, int);

// zlib's own compress2: the next definition after this program's.
compress_function zlib_compress2() {
    static const auto function = reinterpret_cast<compress_function>(::dlsym(RTLD_NEXT, "compress2"));
    return function;
}

struct chunk {
    // The room for the output is made by the thread that adds the chunk, so
    // that the workers allocate nothing (each thread that allocates costs the
    // process a heap arena).
    explicit chunk(std::vector<unsigned char> bytes)
        : input(std::move(bytes)), output(compressBound(static_cast<uLong>(input.size()))) {}
    std::vector<unsigned char> input, output;
    int status = Z_OK;
    bool started = false, done = false;
};

// What the workers, the reader that adds chunks and compress2 on the
// library's thread share; one deflate_ahead at a time.
struct shared_state {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<chunk>> chunks;  // added and not taken, oldest first
    int level = 0;
    std::size_t most_waiting = 0, taken = 0;
    bool active = false, refused = false, stopping = false;
};

shared_state& state() {
    static shared_state s;
    return s;
}

void compress(chunk& c, int level) {
    uLongf size = static_cast<uLongf>(c.output.size());
    c.status = zlib_compress2()(c.output.data(), &size, c.input.data(), static_cast<uLong>(c.input.size()), level);
    c.output.resize(size);
}

// A worker: compresses the chunks not started yet, oldest first.
void work(shared_state& s) {
    std::unique_lock lock(s.mutex);
    for (;;) {
        const auto waiting = [&] {
            return std::find_if(s.chunks.begin(), s.chunks.end(), [](const auto& c) { return !c->started; });
        };
        s.changed.wait(lock, [&] { return s.stopping || waiting() != s.chunks.end(); });
        if (s.stopping) return;
        const std::shared_ptr<chunk> c = *waiting();
        c->started = true;
        const int level = s.level;
        lock.unlock();
        compress(*c, level);
        lock.lock();
        c->done = true;
        s.changed.notify_all();
    }
}

// The chunk added with these bytes, compressed (here if no worker has
// started on it); none when no such chunk was added.
std::shared_ptr<chunk> take(const Bytef* source, uLong size, int level) {
    shared_state& s = state();
    std::unique_lock lock(s.mutex);
    if (!s.active || level != s.level) return nullptr;
    const auto found = std::find_if(s.chunks.begin(), s.chunks.end(), [&](const auto& c) {
        return c->input.size() == size && std::memcmp(c->input.data(), source, size) == 0;
    });
    if (found == s.chunks.end()) return nullptr;
    std::shared_ptr<chunk> c = *found;
    s.chunks.erase(found);
    ++s.taken;
    if (!c->started) {
        c->started = true;
        lock.unlock();
        compress(*c, level);
        return c;
    }
    s.changed.wait(lock, [&] { return c->done; });
    return c;
}

}  // namespace

deflate_ahead::deflate_ahead(int threads, int level, std::size_t most_waiting) {
    shared_state& s = state();
    {
        const std::lock_guard lock(s.mutex);
        s.level = level;
        s.most_waiting = most_waiting;
        s.active = true;
        // Without zlib's compress2 to go on to, nothing is taken here either.
        s.refused = zlib_compress2() == nullptr;
    }
    workers_ = std::make_unique<worker_threads>(threads, [&s](int) { work(s); });
    if (workers_->started() == 0) {
        const std::lock_guard lock(s.mutex);
        s.refused = true;
    }
}

deflate_ahead::~deflate_ahead() {
    shared_state& s = state();
    {
        const std::lock_guard lock(s.mutex);
        s.stopping = true;
    }
    s.changed.notify_all();
    workers_->join();
    const std::lock_guard lock(s.mutex);
    s.chunks.clear();
    s.taken = 0;
    s.active = s.refused = s.stopping = false;
}

void deflate_ahead::add(std::vector<unsigned char> bytes) {
    shared_state& s = state();
    {
        const std::lock_guard lock(s.mutex);
        if (s.refused) return;
        if (s.chunks.size() >= s.most_waiting) {
            s.refused = true;
            s.chunks.clear();
            return;
        }
        s.chunks.push_back(std::make_shared<chunk>(std::move(bytes)));
    }
    s.changed.notify_all();
}

std::size_t deflate_ahead::taken() const {
    shared_state& s = state();
    const std::lock_guard lock(s.mutex);
    return s.taken;
}

}  // namespace o3avk::export_nc

// The HDF5 library's deflate filter calls this instead of zlib's compress2.
extern "C" int compress2(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int level) {
    using namespace o3avk::export_nc;
    if (const std::shared_ptr<chunk> c = take(source, sourceLen, level)) {
        if (c->status == Z_OK && c->output.size() <= *destLen) {
            std::memcpy(dest, c->output.data(), c->output.size());
            *destLen = static_cast<uLongf>(c->output.size());
            return Z_OK;
        }
    }
    const compress_function zlib = zlib_compress2();
    return zlib != nullptr ? zlib(dest, destLen, source, sourceLen, level) : Z_STREAM_ERROR;
}
