// SPDX-License-Identifier: BSD-3-Clause
#include "edge/process_state.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace o3avk {

namespace {

char program_name[64] = "o3_avk";

// Room for the exception objects and the message of a failure (what the
// runtime's own emergency reserve would hold).
constexpr std::size_t memory_reserve_bytes = 1 << 16;
std::atomic<void*> memory_reserve{nullptr};

void give_back_memory_reserve() {
    std::free(memory_reserve.exchange(nullptr));
    throw std::bad_alloc();
}

}  // namespace

void set_program_name(const char* program) noexcept { std::strncpy(program_name, program, sizeof program_name - 1); }

const char* guarded_program() noexcept { return program_name; }

bool restore_memory_reserve() noexcept {
    if (memory_reserve.load() != nullptr) return true;
    void* reserve = std::malloc(memory_reserve_bytes);
    if (reserve == nullptr) return false;
    void* expected = nullptr;
    if (!memory_reserve.compare_exchange_strong(expected, reserve)) std::free(reserve);
    return true;
}

void give_back_reserve_on_shortage() { std::set_new_handler(give_back_memory_reserve); }

}  // namespace o3avk
