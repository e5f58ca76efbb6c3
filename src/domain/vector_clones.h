// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Hot loops are built for AVX-512, AVX2 and the x86-64 baseline, and the
// processor picks at load time: the binary runs on any x86-64. The vector
// width changes no result: every lane does the same IEEE operations in the
// same order, and contraction into fused multiply-add stays off.
// Not under ThreadSanitizer: GCC's clone resolver runs before its runtime
// is ready and crashes the program at start.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define O3AVK_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
// For a function written twice, once with vector types for AVX2 and up and
// once for any processor: the two versions, picked the same way (both seen
// where it is called).
#define O3AVK_HAS_VECTOR_VERSIONS 1
#define O3AVK_AVX2_VERSION __attribute__((target("avx2")))
#define O3AVK_DEFAULT_VERSION __attribute__((target("default")))
#else
#define O3AVK_VECTOR_CLONES
#define O3AVK_HAS_VECTOR_VERSIONS 0
#endif
