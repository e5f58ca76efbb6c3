// SPDX-License-Identifier: BSD-3-Clause
// No include guard: the end of a public header's internal includes (see
// detail/open.h).
#pragma pop_macro("O3AVK_PUBLIC_FACE")
