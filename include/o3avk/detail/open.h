// SPDX-License-Identifier: BSD-3-Clause
// No include guard: included at the top of every public header, before the
// internal headers it offers, and closed by detail/close.h after them.
// Outside src/ an internal header stops the build unless this is open (see
// src/CMakeLists.txt); the macro's earlier state comes back at the close, so
// that a public header opens the internals to itself alone.
#pragma push_macro("O3AVK_PUBLIC_FACE")
#undef O3AVK_PUBLIC_FACE
#define O3AVK_PUBLIC_FACE 1
