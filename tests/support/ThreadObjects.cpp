#include "support/ThreadObjects.h"

#include <cstddef>
#include <string>
#include <vector>

#include "common/core/OrvAsyncJob.h"
#include "common/core/OrvThread.h"
#include "support/WaitUntil.h"

namespace orv::test {

int liveThreadObjects(CapturingLogger& log) {
    const std::size_t before = log.lines().size();
    OrvThread::dumpThreads();
    const std::vector<CapturedLine> all = log.lines();
    int n = 0;
    for (std::size_t i = before; i < all.size(); ++i)
        if (all[i].text.find(", cp count ") != std::string::npos) ++n;
    return n;
}

bool reapUntilNoThreadObjectIsLeft(CapturingLogger& log, int timeoutMs) {
    return waitUntil(
        [&log] {
            OrvAsyncBase::deleteFinishedJobs();
            return liveThreadObjects(log) == 0;
        },
        timeoutMs);
}

}  // namespace orv::test
