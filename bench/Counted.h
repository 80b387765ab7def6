#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

/** With QUILLVIEW_BENCH_ITERATIONS set, a benchmark given this (`->Apply (countedIterations)`)
    runs exactly that many iterations, so that the instructions it executes (scripts/counts.sh
    runs it under callgrind) divide into a count per iteration that repeats from run to run.
    Unset, the library chooses as usual. */
inline void countedIterations (benchmark::internal::Benchmark* b)
{
    if (const auto* text = std::getenv ("QUILLVIEW_BENCH_ITERATIONS"); text != nullptr && std::atoi (text) > 0)
        b->Iterations (std::atoi (text));
}
