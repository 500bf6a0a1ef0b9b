#pragma once

// CALVERIN_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer: g++ defines
// __SANITIZE_ADDRESS__, clang reports it as a feature instead.
#if defined(__SANITIZE_ADDRESS__)
#define CALVERIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CALVERIN_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef CALVERIN_ADDRESS_SANITIZER
#define CALVERIN_ADDRESS_SANITIZER 0
#endif
