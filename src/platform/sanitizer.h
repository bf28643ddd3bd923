#pragma once
// Whether this build is checked by AddressSanitizer (GCC and Clang tell it
// in different ways). Code that hands memory past the heap allocator, or
// leaves it for the process exit to reclaim, does neither in such builds,
// so the checker still sees every allocation and every leak.

namespace qe {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCheckedByAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kCheckedByAddressSanitizer = true;
#else
constexpr bool kCheckedByAddressSanitizer = false;
#endif
#else
constexpr bool kCheckedByAddressSanitizer = false;
#endif

}  // namespace qe
