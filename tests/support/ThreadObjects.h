// The process's thread objects, as their registry lists them: for tests that
// must end with every one-shot job joined, since a job thread that ends
// after the exit-time reaping is never joined.
#pragma once

#include "support/CapturingLogger.h"

namespace orv::test {

/// The thread objects alive in the process, counted from the registry's
/// dump into the logger, which must take debug lines.
int liveThreadObjects(CapturingLogger& log);

/// Reaps the one-shot jobs that have ended until no thread object is left;
/// false when some are still there after the time-out.
bool reapUntilNoThreadObjectIsLeft(CapturingLogger& log, int timeoutMs = 20000);

}  // namespace orv::test
