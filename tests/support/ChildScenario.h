// Runs a test scenario in a forked child process, for behaviour that happens
// once per process (start-up steps, once-only registrations, write modes).
#pragma once

#include <functional>
#include <string>

namespace orv::test {

/// Forks; the child runs `scenario` and reports its answer (empty: passed,
/// otherwise what went wrong) back through a pipe, then ends without running
/// exit handlers. Answers the child's text, or a description of how the child
/// failed (a crash, an exception, no answer). Call it only while the test
/// process runs a single thread.
std::string runInChild(const std::function<std::string()>& scenario);

}  // namespace orv::test
