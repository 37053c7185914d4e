// Which vector kernels the cores may use. A core compiles some loops a second
// time for AVX2 (function attribute target("avx2"), no FMA: the same IEEE
// operations on the same operands, so the same bits) and takes that copy when
// the CPU it runs on has AVX2.
#pragma once

// 1 when this target can hold the AVX2 kernels: GCC or clang on x86, not on
// Windows, where GCC does not align the stack for spilled 32-byte registers
// (GCC bug 54412).
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(_WIN32)
#define GRAPHMATCH_AVX2_KERNELS 1
#else
#define GRAPHMATCH_AVX2_KERNELS 0
#endif

namespace graphmatch {

// True when the AVX2 kernels are built and this CPU runs them.
inline bool cpuRunsAvx2Kernels() {
#if GRAPHMATCH_AVX2_KERNELS
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace graphmatch
