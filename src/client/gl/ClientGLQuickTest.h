#pragma once

// The quick OpenGL test of a diagnostic start: a memory-copy benchmark of
// one 4:2:0 picture at 4k and at 8k, then whether a window can draw a colour
// format (ClientGLWidget::runQuickTests).
//
// Threading: GUI thread only; the benchmark blocks it for its whole run.

#include <cstddef>
#include <cstdint>
#include <string>

// The timing record of one benchmark pass, in milliseconds.
struct CopyTimings {
    double longest = 0.0;
    double shortest = 2147483647.0;
    int32_t repetitions = 0;
    int32_t samples = 0;
    int32_t window = 5;
    double average = 0.0;

    // Enters one repetition's time: longest, shortest and the average (the
    // plain mean of the first window + 1 repetitions, each later one entering
    // with weight 1 / (window + 1)).
    void add(double milliseconds);
};

// The record of the last pass.
extern CopyTimings copyTimings;

// One pass: a luma buffer and two chroma buffers of the sizes given, filled
// from the clock and copied ten times behind each other into one buffer of
// destinationBytes; logs "Memory copy <label>: avg ... ms, min/max ... / ...".
// False, with an error line, when a buffer cannot be allocated.
bool runCopyPass(const std::string& label, std::size_t lumaBytes, std::size_t chromaBytes,
                 std::size_t destinationBytes);

// The 4k pass, then the 8k pass.
void testCopyPerformance();
