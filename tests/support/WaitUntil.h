// Waiting in tests for a condition that another thread makes true.
#pragma once

#include <functional>

namespace orv::test {

/// Polls the condition (every millisecond) until it holds; false after the time-out.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

}  // namespace orv::test
