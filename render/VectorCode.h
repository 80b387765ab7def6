#pragma once

// Where vector instructions are used, and how.
//
// Hot loops over whole spectra and rows of pixels are built twice, for AVX2 and for the x86-64
// baseline, and the loader picks the one the CPU runs (`QUILLVIEW_VECTOR_CLONES` before a
// function). Not in sanitizer builds: their runtimes are not up yet when the loader resolves the
// choice. Plain C++ with no JUCE in it, so the engine's loops take the same gate.
#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__SANITIZE_THREAD__) && ! defined (__SANITIZE_ADDRESS__) \
    && ! defined (__clang__)
 #define QUILLVIEW_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
 #define QUILLVIEW_VECTOR_CLONES
#endif

// Pixel loops written with AVX2 intrinsics, each in a function of its own marked
// `__attribute__ ((target ("avx2")))`, and called only where the processor has it
// (`PixelBlend::useAvx2`).
#if defined (__x86_64__) && defined (__GNUC__)
 #include <immintrin.h>
 #define QUILLVIEW_AVX2_PIXELS 1
#endif
