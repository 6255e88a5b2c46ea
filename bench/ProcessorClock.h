// The processor time the calling thread has used. Benchmarks judge their aims by it: a machine
// busy with other work stretches the wall clock of a turn, not the work the turn does.
#pragma once

#include <time.h>

namespace bench_clock {

inline double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1.0e6;
}

inline double ThreadSeconds() {
    return ThreadMs() / 1000.0;
}

} // namespace bench_clock
