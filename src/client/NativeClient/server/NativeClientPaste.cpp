#include "client/NativeClient/server/NativeClientPaste.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "client/NativeClient/server/NativeClientServerProxy.h"
#include "common/core/OrvAsyncJob.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/core/OrvMutex.h"
#include "common/net/OrvFieldNames.h"
#include "common/net/OrvMessage.h"

namespace orv {

namespace {

constexpr int MSG_TYPE_CLNT_PASTE = 105;

OrvMutex& pasteMutex() {
    static OrvMutex* const mutex = new OrvMutex;
    return *mutex;
}

// Guarded by pasteMutex (the generation is also read by a pausing job).
NativeClientServerProxy* pasteTarget = nullptr;
std::string pasteBuffer;
std::atomic<long long> pasteGeneration{0};

// Wakes a job in its pause when the generation changes.
std::mutex& pauseMutex() {
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}
std::condition_variable& pauseWake() {
    static std::condition_variable* const wake = new std::condition_variable;
    return *wake;
}

// Under pasteMutex: a new paste or a new target ends every older job.
void nextGeneration() {
    {
        std::lock_guard<std::mutex> lock(pauseMutex());
        ++pasteGeneration;
    }
    pauseWake().notify_all();
}

// The pause between two fragments; ends early when the paste is overtaken.
void pauseUnlessOvertaken(int pauseMs, long long generation) {
    std::unique_lock<std::mutex> lock(pauseMutex());
    pauseWake().wait_for(lock, std::chrono::milliseconds(pauseMs),
                         [generation] { return pasteGeneration.load() != generation; });
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool runPasteJob(void* argument) {
    return sendPasteData(static_cast<long long>(reinterpret_cast<intptr_t>(argument)));
}

}  // namespace

std::size_t pasteFragmentLength(const std::string& text, std::size_t offset, int fragmentSize, bool& last) {
    const std::size_t remaining = offset < text.size() ? text.size() - offset : 0;
    last = true;
    if (fragmentSize < 0 || static_cast<std::size_t>(fragmentSize) >= remaining) return remaining;
    std::size_t payload = fragmentSize > 1 ? static_cast<std::size_t>(fragmentSize) - 1 : 1;
    if (payload >= remaining) return remaining;
    std::size_t end = offset + payload;
    while (end > offset && isContinuationByte(text[end])) --end;
    if (end == offset) {
        // A character longer than the payload: send it whole.
        end = offset + 1;
        while (end < text.size() && isContinuationByte(text[end])) ++end;
    }
    last = end == text.size();
    return end - offset;
}

int pastePauseMs(int bandwidth, int fragmentSize, int& rate) {
    const double size = fragmentSize > 0 ? fragmentSize : 1.0;
    const double perSecond = bandwidth / size;
    if (!(perSecond >= 1.0)) {
        rate = 1;
        return 1000;
    }
    rate = perSecond > 2147483647.0 ? 2147483647 : static_cast<int>(perSecond);
    return static_cast<int>(1000.0 / perSecond);
}

void setPasteTarget(NativeClientServerProxy* proxy) {
    OrvScopedLock lock(&pasteMutex());
    pasteTarget = proxy;
    // A new target at a freed target's address must not revive an old job.
    nextGeneration();
}

void clearPasteTarget(NativeClientServerProxy* proxy) {
    OrvScopedLock lock(&pasteMutex());
    if (pasteTarget != proxy) return;
    pasteTarget = nullptr;
    nextGeneration();
}

long long currentPasteGeneration() {
    OrvScopedLock lock(&pasteMutex());
    return pasteGeneration;
}

bool startPaste(NativeClientServerProxy* proxy, const std::string& text) {
    long long generation;
    {
        OrvScopedLock lock(&pasteMutex());
        if (proxy == nullptr || pasteTarget != proxy) return false;
        pasteBuffer = text;
        nextGeneration();
        generation = pasteGeneration.load();
    }
    OrvAsyncJob::startJob("SendPasteData", &runPasteJob,
                          reinterpret_cast<void*>(static_cast<intptr_t>(generation)), 0);
    return true;
}

bool sendPasteData(long long generation) {
    NativeClientServerProxy* target;
    std::string text;
    int fragmentSize;
    int bandwidth;
    {
        OrvScopedLock lock(&pasteMutex());
        if (generation != pasteGeneration || pasteTarget == nullptr) return false;
        target = pasteTarget;
        text = pasteBuffer;
        fragmentSize = target->parameters().pasteFragmentSize.load();
        bandwidth = target->parameters().pasteBandwidth.load();
    }
    int rate = 1;
    const int pauseMs = pastePauseMs(bandwidth, fragmentSize, rate);
    ORV_LOG_DEBUG_C(LOG_PASTE, "Sending paste buffer " + std::to_string(text.size()) + " bytes, " +
                                   std::to_string(rate) + " frags/sec");

    std::size_t offset = 0;
    for (int index = 0;; ++index) {
        bool last = false;
        {
            OrvScopedLock lock(&pasteMutex());
            if (pasteTarget != target || pasteGeneration != generation) return false;
            // Read now: a parameter message may change it during a long paste.
            fragmentSize = target->parameters().pasteFragmentSize.load();
            const std::size_t length = pasteFragmentLength(text, offset, fragmentSize, last);
            OrvMessage fragment(MSG_TYPE_CLNT_PASTE);
            fragment.setInteger(ORV_SVR_PASTE_FRAG_NUM, index);
            fragment.setString(ORV_SVR_PASTE_DATA, text.substr(offset, length));
            fragment.setInteger(ORV_SVR_PASTE_FRAG_TOTAL, last ? index : index + 1);
            offset += length;
            target->sendToServer(fragment.toString(), "Paste client clipboard", true);
        }
        if (last) break;
        pauseUnlessOvertaken(pauseMs, generation);
    }
    ORV_LOG_DEBUG_C(LOG_PASTE, "Done sending paste buffer");
    return true;
}

}  // namespace orv
