// SPDX-License-Identifier: MIT
#pragma once
// Whether this build runs under AddressSanitizer: its shadow memory and its own allocator make
// address-space limits and the process's heap figures mean something else there.

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
