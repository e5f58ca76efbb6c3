// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The kernel chunks deflated on worker threads while the records are still
// being read.
//
// The HDF5 library deflates each chunk with zlib's compress2, on the one
// thread that writes the file, when the chunk leaves its cache; for the cf
// kernels that is most of an export's time. This program defines compress2
// itself, and the dynamic linker binds the library's calls to it: for a
// chunk whose bytes were added here it hands over what zlib's compress2 made
// of the same bytes on a worker thread, waiting for it when it is not done
// yet; any other call goes on to zlib's compress2. Each chunk is compared in
// full, so the file's bytes are zlib's whichever thread made them, also when
// a chunk was added wrong or the library compresses without calling here.
#include <cstddef>
#include <memory>
#include <vector>

#include <o3avk/threads.h>

namespace o3avk::export_nc {

// One at a time in a process: compress2 is one function for all.
class deflate_ahead {
public:
    // Up to `threads` workers at deflate level `level`; at most
    // `most_waiting` chunks that the library has not taken yet.
    deflate_ahead(int threads, int level, std::size_t most_waiting);
    // Stops the workers and drops what the library has not taken.
    ~deflate_ahead();
    deflate_ahead(const deflate_ahead&) = delete;
    deflate_ahead& operator=(const deflate_ahead&) = delete;

    // One chunk's bytes as the library will hand them to compress2. With
    // most_waiting chunks not taken the library is not calling here (or not
    // for these bytes): the chunks waiting are dropped, and no more are taken.
    void add(std::vector<unsigned char> chunk);
    // Chunks the library took from here, so far.
    std::size_t taken() const;

private:
    std::unique_ptr<worker_threads> workers_;
};

}  // namespace o3avk::export_nc
