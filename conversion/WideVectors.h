// Marks a loop-heavy function to be compiled twice, once for the baseline
// processor and once for processors with 256-bit vectors, the choice made once
// at start-up. Reading a height file back is a few passes over 65,536 cells in
// 16-bit arithmetic; twice as wide vectors halve them, while the one source
// keeps one statement of each rule. The sanitizers' builds keep one version:
// the start-up choice runs before their run time is ready, and Windows
// programs too: the choice is the ELF loader's (an ifunc), which PE lacks.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TESSALINE_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSALINE_SANITIZED
#endif
#endif

#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__) && !defined(TESSALINE_SANITIZED)
#define TESSALINE_WIDE_VECTORS [[gnu::target_clones("avx2", "default")]]
#else
#define TESSALINE_WIDE_VECTORS
#endif
