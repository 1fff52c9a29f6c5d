// Elapsed time on the platform's performance counter.
#pragma once

#include <cstdint>

class Stopwatch {
public:
    Stopwatch();

    // Takes a fresh reading as the new start.
    void restart();
    // Seconds since the last restart, computed in double precision and
    // returned in single precision. Leaves the start alone.
    float elapsed();

private:
    int64_t frequency = 0;  // counts per second
    int64_t start = 0;      // counter at the last restart
    int64_t now = 0;        // latest reading
};
