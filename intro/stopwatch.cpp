// Stopwatch: readings of the platform counter, one per call.
#include "intro/stopwatch.h"

#include "platform/platform.h"

Stopwatch::Stopwatch() : frequency(clock_frequency()), start(clock_counter()), now(start) {}

void Stopwatch::restart() {
    now = clock_counter();
    start = now;
}

float Stopwatch::elapsed() {
    now = clock_counter();
    return static_cast<float>(static_cast<double>(now - start) / static_cast<double>(frequency));
}
