#include "client/NativeClient/video/NativeClientDecoder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "client/NativeClient/core/NativeClientEvents.h"
#include "client/NativeClient/core/OrvCanvas.h"
#include "client/NativeClient/session/NativeClientSessionOwner.h"
#include "client/NativeClient/session/NativeClientSessionStatistics.h"
#include "client/NativeClient/video/NativeClientColorConvThread.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "common/config/ClientSettings.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/system/OrvStringUtils.h"
#include "common/system/OrvTime.h"

namespace orv {

namespace {

std::atomic<int> decoderInstanceCount{0};

constexpr int32_t STATISTICS_LINE_INTERVAL = 2500;
// A lost-sync report holds the failure count below 0 for this many units.
constexpr int32_t RESYNC_HOLD_OFF = -240;
// While waiting for a fresh picture after a drop, ask again this often.
constexpr int32_t RESYNC_REPEAT_UNITS = 240;

const char* const SOURCE_PATH = "client/NativeClient/NativeClientDecoder";

}  // namespace

// An access unit queued by postAccessUnit or queueAccessUnit: counted in the
// queue's bytes (`held`), and marked when units were dropped just before it.
// A unit of the pool keeps its buffer (`capacity` bytes) for the next one.
class QueuedAccessUnit : public NativeClientVideoFrameEvent {
public:
    QueuedAccessUnit(std::unique_ptr<uint8_t[]> data, int32_t length, bool gap)
        : NativeClientVideoFrameEvent(std::move(data), length), afterGap(gap) {}
    bool afterGap;
    bool pooled = false;
    std::size_t capacity = 0;
    std::size_t held = 0;

protected:
    ~QueuedAccessUnit() override = default;
};

// The free units of one decoder thread. A free unit holds one reference, the
// pool's; take hands it to the caller, giveBack (by the loop, before its own
// release) adds one for the pool again. A unit the pool does not keep goes
// with the loop's release, one still queued with the queue.
class AccessUnitPool {
public:
    // Units and buffer bytes kept while free; beyond them a unit is freed.
    static constexpr std::size_t KEPT_UNITS = 32;
    static constexpr std::size_t KEPT_BYTES = std::size_t{16} << 20;
    // Buffers grow in steps of this many bytes, so that units of about the
    // same size share them.
    static constexpr std::size_t BUFFER_STEP = 4096;

    AccessUnitPool() { free_.reserve(KEPT_UNITS); }
    ~AccessUnitPool() {
        for (QueuedAccessUnit* unit : free_) unit->release();
    }
    AccessUnitPool(const AccessUnitPool&) = delete;
    AccessUnitPool& operator=(const AccessUnitPool&) = delete;

    // A unit whose buffer holds `length` bytes (the smallest free one that
    // fits, else one grown to the largest size taken so far, so that each
    // buffer grows about once however the units' sizes vary); null when
    // memory ran out.
    QueuedAccessUnit* take(std::size_t length) {
        QueuedAccessUnit* unit = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::size_t best = free_.size();
            for (std::size_t i = 0; i < free_.size(); ++i) {
                if (free_[i]->capacity >= length && (best == free_.size() || free_[i]->capacity < free_[best]->capacity))
                    best = i;
            }
            if (best == free_.size() && !free_.empty()) best = free_.size() - 1;
            if (best < free_.size()) {
                unit = free_[best];
                free_[best] = free_.back();
                free_.pop_back();
                freeBytes_ -= unit->capacity;
            }
        }
        if (unit == nullptr) {
            unit = new (std::nothrow) QueuedAccessUnit(nullptr, 0, false);
            if (unit == nullptr) return nullptr;
            unit->pooled = true;
        }
        if (unit->capacity < length) {
            std::size_t size = (length + BUFFER_STEP - 1) / BUFFER_STEP * BUFFER_STEP;
            size = std::max(size, largest_.load());
            largest_.store(size);
            // Zeroed: every page is touched now, not by whichever later unit
            // first reaches it (a page fault on the receive path).
            unit->buffer.reset(new (std::nothrow) uint8_t[size]());
            unit->capacity = unit->buffer ? size : 0;
            if (!unit->buffer) {
                unit->release();
                return nullptr;
            }
        }
        return unit;
    }

    void giveBack(QueuedAccessUnit* unit) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.size() >= KEPT_UNITS || freeBytes_ + unit->capacity > KEPT_BYTES) return;
        unit->duplicate();
        free_.push_back(unit);
        freeBytes_ += unit->capacity;
    }

private:
    std::mutex mutex_;
    std::vector<QueuedAccessUnit*> free_;
    std::size_t freeBytes_ = 0;
    std::atomic<std::size_t> largest_{0};  // one poster at a time; atomic for any other
};

namespace {

int64_t nowMs() { return static_cast<int64_t>(getMonotonicTimeMs()); }

}  // namespace

bool accessUnitStartsPicture(const uint8_t* data, int32_t length, bool h264) {
    if (data == nullptr || length <= 8) return false;
    // Every NAL unit after a 00 00 01 start code (a four-byte code ends the same way).
    for (int32_t i = 0; i + 3 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const uint8_t header = data[i + 3];
        if (h264) {
            const int type = header & 0x1F;
            if (type == 5 || type == 7 || type == 8) return true;
        } else {
            const int type = (header >> 1) & 0x3F;
            if ((type >= 16 && type <= 21) || (type >= 32 && type <= 34)) return true;
        }
        i += 2;
    }
    return false;
}

NativeDecoder::NativeDecoder(const NativeDecoderSessionLink& sessionLink, StreamTypeAndFormat stream, int32_t bits,
                             int32_t streamWidth, int32_t streamHeight)
    : OrvEventThread(true),
      session(sessionLink),
      encodingSpec{stream.first, stream.second, bits},
      width(streamWidth),
      height(streamHeight),
      unitPool(std::make_unique<AccessUnitPool>()) {
    setName("Decoder_" + std::to_string(decoderInstanceCount.fetch_add(1) + 1));
    ORV_LOG_DEBUG_C(LOG_DECODER, getLogPrefix() + "Created decoder for stream type '" +
                                     encodingSpecToText(encodingSpec) + "', session " + session.sessionName);
}

NativeDecoder::~NativeDecoder() {
    // Joins the loop, which has stopped the colour-conversion thread and
    // released the stream decoder; a thread that never ran does that here.
    stopAccepting();
    if (wasStarted()) triggerLoop();
    if (recodeThread) {
        recodeThread->triggerLoop();
        recodeThread.reset();
    }
}

bool NativeDecoder::postAccessUnit(std::unique_ptr<uint8_t[]> data, int32_t length) {
    const std::size_t bytes = length > 0 ? static_cast<std::size_t>(length) : 0;
    auto* unit = new QueuedAccessUnit(std::move(data), length, false);
    unit->held = bytes;
    return postQueued(unit, bytes);
}

bool NativeDecoder::queueAccessUnit(const uint8_t* data, int32_t length) {
    if (data == nullptr || length <= 0) return false;
    QueuedAccessUnit* unit = accepting.load() ? unitPool->take(static_cast<std::size_t>(length)) : nullptr;
    if (unit == nullptr) {
        std::lock_guard<std::mutex> lock(postMutex);
        droppedUnits.fetch_add(1);
        gapPending = true;
        return false;
    }
    std::memcpy(unit->buffer.get(), data, static_cast<std::size_t>(length));
    unit->length = length;
    unit->held = unit->capacity;
    if (!waitForRoom(unit->held)) {
        unit->release();
        std::lock_guard<std::mutex> lock(postMutex);
        droppedUnits.fetch_add(1);
        gapPending = true;
        return false;
    }
    return postQueued(unit, unit->held);
}

bool NativeDecoder::postQueued(QueuedAccessUnit* unit, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(postMutex);
    unit->afterGap = gapPending;
    // Counted before the post: the loop may take the unit before postEvent returns.
    const std::size_t before = queuedBytes.fetch_add(bytes);
    if (before + bytes <= queueByteLimit.load() && postEvent(unit)) {
        gapPending = false;
        return true;
    }
    if (before + bytes > queueByteLimit.load()) unit->release();  // postEvent releases what it refuses
    // The unit is freed; the stream has a gap now.
    queuedBytes.fetch_sub(bytes);
    droppedUnits.fetch_add(1);
    gapPending = true;
    return false;
}

bool NativeDecoder::waitForRoom(std::size_t bytes) {
    auto room = [&] {
        const std::size_t queued = queuedBytes.load();
        return !accepting.load() || queued == 0 ||
               (queueLength() < static_cast<std::size_t>(OrvEventQueue::EVENT_QUEUE_LIMIT) &&
                queued + bytes <= queueByteLimit.load());
    };
    if (!room()) {
        std::unique_lock<std::mutex> lock(roomMutex);
        roomWaiters.fetch_add(1);
        // The time-out only re-checks: every taken unit and stopAccepting signal.
        while (!room()) roomChanged.wait_for(lock, std::chrono::milliseconds(50));
        roomWaiters.fetch_sub(1);
    }
    return accepting.load();
}

void NativeDecoder::signalRoom() {
    if (roomWaiters.load() == 0) return;
    std::lock_guard<std::mutex> lock(roomMutex);
    roomChanged.notify_all();
}

void NativeDecoder::stopAccepting() {
    accepting.store(false);
    std::lock_guard<std::mutex> lock(roomMutex);
    roomChanged.notify_all();
}

void NativeDecoder::threadLoop() {
    bool ok = false;
    try {
        ok = initDecoder();
    } catch (const std::exception& error) {
        logCritical(getLogPrefix() + "Decoder initialisation raised: " + error.what());
    }
    if (ok) {
        OrvCanvas* target = canvas.load();
        target->active.store(true);
        initialized.store(true);
    } else {
        logCritical(getLogPrefix() + "Init of decoder failed");
        if (session.owner != nullptr)
            session.owner->postToOwner(new NativeClientErrorEvent("Decoder init failed", session.screenId));
        requestStop();
    }
    signalStarted();

    try {
        while (isRunning()) {
            BaseEvent* event = waitForEvent();
            if (event == nullptr) {
                requestStop();
                break;
            }
            if (event->type() == EVENT_VIDEO_FRAME) {
                decodeFrame(static_cast<NativeClientVideoFrameEvent&>(*event));
            } else {
                logError(std::string("Received unhandled event in ") + SOURCE_PATH + " at line " +
                         std::to_string(__LINE__) + ", value " + std::to_string(event->type()));
            }
            event->release();
        }
    } catch (const std::exception& error) {
        logError(getLogPrefix() + "Decoding ended by: " + error.what());
    }
    cleanUp();
}

void NativeDecoder::cleanUp() {
    ORV_LOG_DEBUG_C(LOG_DECODER, getLogPrefix() + "Exit main loop");
    // Nothing takes units any more: a waiting poster must not wait on.
    stopAccepting();
    // The conversion thread draws with the stream decoder and the canvas: it
    // goes first.
    if (recodeThread) {
        recodeThread->triggerLoop();
        recodeThread.reset();
    }
    if (OrvCanvas* target = canvas.load()) target->deactivate();
    streamDecoder.reset();
    ORV_LOG_DEBUG_C(LOG_DECODER, getLogPrefix() + "Deleted decoder");
}

bool NativeDecoder::initDecoder() {
    ORV_LOG_DEBUG_C(LOG_DECODER, getLogPrefix() + "Initializing decoder " + std::to_string(session.screenId) +
                                     ", stream type '" + encodingSpecToText(encodingSpec) + "'");
    ORV_THREAD_CHECKPOINT(9104);
    OrvCanvas* found = retrieveCanvas(session.screenId, true, session.canvasWaitMs);
    if (found == nullptr) {
        logCritical(getLogPrefix() + "Can't retrieve canvas for session \"" + std::to_string(session.screenId) + "\"");
        return false;
    }
    canvas.store(found);

    ORV_THREAD_CHECKPOINT(9104);
    streamDecoder = StreamDecoder::findOptimalDecoder([found](int32_t format) { return found->supportsFormat(format); },
                                                      {encodingSpec.encoding, encodingSpec.colorFormat},
                                                      encodingSpec.bits, width, height);
    if (!streamDecoder) {
        logCritical(getLogPrefix() + "Can't load suitable decoder for stream type \"" +
                    encodingSpecToText(encodingSpec) + "\"");
        return false;
    }
    // A decoder that cannot set up would fail every unit and ask for a resync forever.
    if (!streamDecoder->setupEncoder()) {
        logCritical(getLogPrefix() + "Set-up of decoder '" + streamDecoder->getName() + "' failed");
        return false;
    }
    const int32_t out = streamDecoder->getOutColorFormat();
    ORV_LOG_DEBUG_C(LOG_DECODER, getLogPrefix() + "Loaded decoder " + streamDecoder->getName() + "/" +
                                     colorFormatName(out) + "/" +
                                     encodingProfileName(encodingSpec.encoding, encodingSpec.colorFormat));
    // Latched: a conversion thread exists only if the setting was on now.
    parallelDecoding = configParallelDecoding.get();
    if (found->supportsFormat(out)) return true;

    ORV_LOG_DEBUG_C(LOG_DECODER, getLogPrefix() + "Color format of '" + streamDecoder->getName() + "', '" +
                                     colorFormatName(out) + "', not supported by canvas, using conversion");
    if (!streamDecoder->prepareConversion()) {
        logCritical(getLogPrefix() + "Decoder '" + streamDecoder->getName() + "' can't convert it's stream type \"" +
                    encodingSpecToText(encodingSpec) + "\" to supported format");
        return false;
    }
    if (parallelDecoding) {
        recodeThread = std::make_unique<NativeColorConvThread>(*this);
        recodeThread->start(-1);
        ORV_LOG_DEBUG_C(LOG_DECODER, getLogPrefix() + "Started recode thread " + recodeThread->getName());
    }
    return true;
}

void NativeDecoder::reportOutOfSync() {
    if (session.owner != nullptr) session.owner->postToOwner(new NativeClientDecoderOutOfSyncEvent(session.screenId));
}

void NativeDecoder::decodeFrame(NativeClientVideoFrameEvent& event) {
    // A unit of the pool goes back to it (buffer and all) when this function
    // returns; any other buffer is freed then, whatever happens.
    auto* queued = dynamic_cast<QueuedAccessUnit*>(&event);
    const bool pooled = queued != nullptr && queued->pooled;
    const std::unique_ptr<uint8_t[]> owned = pooled ? nullptr : std::move(event.buffer);
    const uint8_t* data = pooled ? event.buffer.get() : owned.get();
    struct GiveBack {
        AccessUnitPool* pool;
        QueuedAccessUnit* unit;
        ~GiveBack() {
            if (pool != nullptr) pool->giveBack(unit);
        }
    } giveBack{pooled ? unitPool.get() : nullptr, queued};
    const int32_t length = event.length;
    bool afterGap = false;
    if (queued != nullptr) {
        queuedBytes.fetch_sub(queued->held);
        signalRoom();
        afterGap = queued->afterGap;
    }

    SessionStatistics& statistics = *session.statistics;
    const int32_t frameNumber = statistics.takeFrameNumber();
    if (statistics.getResumeFrame() != 0) statistics.consumeResumeMark(frameNumber);

    if (afterGap) {
        ORV_LOG_DEBUG_C(LOG_DECODER, getLogPrefix() + "Access units dropped before frame no " +
                                         std::to_string(frameNumber) + ", requesting resync");
        reportOutOfSync();
        awaitingKeyFrame = true;
        unitsSkipped = 0;
    }
    if (awaitingKeyFrame) {
        if (!accessUnitStartsPicture(data, length, streamDecoder->isH264())) {
            if (++unitsSkipped % RESYNC_REPEAT_UNITS == 0) reportOutOfSync();
            return;
        }
        awaitingKeyFrame = false;
    }
    decodeUnit(data, length, frameNumber);
}

void NativeDecoder::decodeUnit(const uint8_t* data, int32_t length, int32_t frameNumber) {
    SessionStatistics& statistics = *session.statistics;
    if (decodeErrorCount < 0) decodeErrorCount = 0;
    ++decodeAttempts;
    const int64_t t0 = nowMs();
    VideoFrame* frame = streamDecoder->allocFrame(streamDecoder->getOutColorFormat());
    const DecodeResult result =
        frame != nullptr ? streamDecoder->decode(data, length, frame) : DecodeResult::Error;

    if (result != DecodeResult::Picture) {
        VideoFrame::release(frame);
        if (result == DecodeResult::NoPicture) return;
        if (++decodeErrorCount >= RESYNC_ERROR_COUNT) {
            reportOutOfSync();
            decodeErrorCount = RESYNC_HOLD_OFF;
        }
        return;
    }
    decodeErrorCount = 0;

    OrvCanvas& target = *canvas.load();
    const int32_t format = frame->getColorFormat();
    const bool drawable = target.supportsFormat(format);
    const bool viaThread = !drawable && parallelDecoding && recodeThread != nullptr;
    int64_t endMs = 0;
    if (drawable || viaThread) {
        endMs = nowMs();
        statistics.addDecodedFrame(endMs - t0, length);
    }
    if (frameNumber % STATISTICS_LINE_INTERVAL == 0) writeStatisticsLine(frameNumber);

    if (drawable) {
        handOver(frame);
    } else if (viaThread) {
        // Waits while the conversion thread is behind: back-pressure, not a pile of frames.
        recodeThread->postFrame(frame);
        frame = nullptr;
    } else {
        VideoFrame* converted = streamDecoder->convert(*frame);
        VideoFrame::release(frame);
        if (converted != nullptr) {
            handOver(converted);
        } else {
            ORV_LOG_DEBUG_C(LOG_DECODER, getLogPrefix() + "Conversion of frame no " + std::to_string(frameNumber) +
                                             " failed");
        }
        endMs = nowMs();
        statistics.addDecodedFrame(endMs - t0, length);
    }
    statistics.countFrame(endMs);
}

void NativeDecoder::handOver(VideoFrame*& frame) {
    if (frame == nullptr) return;
    OrvCanvas& target = *canvas.load();
    DecodedVideoFrame* decoded = dynamic_cast<DecodedVideoFrame*>(frame);
    if (decoded == nullptr) {
        // The canvas takes pooled frames only: copy a frame of another kind.
        VideoFrame* copy = DecodedFrameAllocator::instance().allocFrame(frame->getColorFormat(), frame->getWidth(),
                                                                       frame->getHeight());
        auto* copyFrame = static_cast<DecodedVideoFrame*>(copy);
        const bool copied = copyFrame != nullptr && copyVideoFrame(*copyFrame, *frame);
        VideoFrame::release(frame);
        if (!copied) {
            VideoFrame::release(copy);
            return;
        }
        decoded = copyFrame;
    }
    frame = nullptr;
    target.renderFrame(decoded);
    if (!refreshed.exchange(true)) target.refreshScreen();
}

void NativeDecoder::writeStatisticsLine(int32_t frameNumber) {
    if (!logLevelAbove(7)) return;
    const std::size_t queued = queueLength();
    double maxMs = 0;
    double minMs = 0;
    double meanMs = 0;
    session.statistics->takeDecodeTimeReport(maxMs, minMs, meanMs);
    logDebug(getLogPrefix() + "Decoded frame no " + std::to_string(frameNumber) + ", avg decode time " +
             doubleToString(meanMs, 2) + "ms, min/max " + doubleToString(minMs, 1) + "/" + doubleToString(maxMs, 1) +
             "ms , queue len " + std::to_string(queued));
}

}  // namespace orv
