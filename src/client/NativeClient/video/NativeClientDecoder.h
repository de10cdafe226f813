#pragma once

// The decoder thread of one remote screen's video stream ("Decoder_<n>").
//
// Its initialisation takes the screen's canvas out of the canvas registry
// (waiting for the window if need be), asks the decoder registry for the best
// stream decoder for the stream and the canvas and sets it up; when the canvas
// cannot draw the decoder's output it prepares the conversion and, with
// `Client.ParallelDecoding` (read once, here), starts a colour-conversion
// thread. Then every posted access unit is decoded into a pooled frame and
// handed to the canvas: directly, converted on this thread, or through the
// colour-conversion thread.
//
// Reports go to the session's server connection: "Decoder init failed" (an
// error event) when the initialisation fails, and an out-of-sync event after
// 17 consecutive failed decodes or after access units were dropped, whereupon
// the connection asks the server to resynchronise the screen. After a drop
// the thread skips units until one that starts a picture afresh (parameter
// sets or an IDR picture).
//
// Memory: the queue is bounded in events (728) and in the bytes of the queued
// access units. The session's path (queueAccessUnit) copies each unit into a
// buffer the thread reuses (counted with its whole size) and, while the queue
// is full, waits for room: the receive thread then stops reading and TCP holds
// the server back, so a flood loses nothing. postAccessUnit, and
// queueAccessUnit once the thread takes no more units, drop a unit beyond
// either bound (and free it) at once.
//
// Ownership: the session owns the thread and its access units once posted;
// the thread owns its stream decoder and colour-conversion thread; the canvas
// is lent (the session takes it back after the thread has ended). Frames go
// to the canvas, which owns them from then on, or back to their allocator.
//
// Threading: the constructor, start, triggerLoop and the destructor are the
// session's; postAccessUnit, queueAccessUnit and stopAccepting may be called
// from any thread (the first two by one poster at a time: the session's video
// receive path); backlog from any thread. Everything else runs on the
// decoder thread, except the hand-over helpers that the colour-conversion
// thread calls.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "client/NativeClient/core/NativeClientCanvasRegistry.h"
#include "client/NativeClient/video/NativeClientStreamDecoder.h"
#include "common/core/OrvEventThread.h"

namespace orv {

class AccessUnitPool;
class NativeClientSessionOwner;
class NativeClientVideoFrameEvent;
class QueuedAccessUnit;
class NativeColorConvThread;
class OrvCanvas;
class SessionStatistics;
class VideoFrame;

// What a decoder thread uses of its screen session. The session outlives the thread.
struct NativeDecoderSessionLink {
    int32_t screenId = 0;                        // the canvas registry key and the messages' "session"
    std::string sessionName;                     // for log lines
    SessionStatistics* statistics = nullptr;     // fed by the decoder and conversion threads
    NativeClientSessionOwner* owner = nullptr;   // receives the error and out-of-sync events
    int canvasWaitMs = CANVAS_WAIT_MS;           // how long the initialisation waits for the canvas
};

class NativeDecoder : public OrvEventThread {
public:
    // Bytes of access units that may wait in one screen's queue.
    static constexpr std::size_t DEFAULT_QUEUE_BYTE_LIMIT = std::size_t{64} << 20;
    // Consecutive failed decodes that ask for a resynchronisation.
    static constexpr int32_t RESYNC_ERROR_COUNT = 17;

    // A thread for the stream (encoding and colour-format codes, bits, size);
    // start(-1) returns once the initialisation has finished, whatever its outcome.
    NativeDecoder(const NativeDecoderSessionLink& session, StreamTypeAndFormat stream, int32_t bits, int32_t width,
                  int32_t height);
    // Stops and joins the thread (the colour-conversion thread has ended with
    // its loop); queued units are freed with their events.
    ~NativeDecoder() override;

    void threadLoop() override;

    // Queues one access unit; false, with the unit freed and a resync due,
    // when the queue is full in events or bytes.
    bool postAccessUnit(std::unique_ptr<uint8_t[]> data, int32_t length);
    // Queues a copy of the unit (the data stays the caller's) in a reused
    // buffer, first waiting while the queue is full; false, with a resync
    // due, only when the thread takes no more units (it has ended, or
    // stopAccepting was called) or no memory was left for the copy.
    bool queueAccessUnit(const uint8_t* data, int32_t length);
    // Refuses every later unit of queueAccessUnit and ends its waits; the
    // session calls it before it stops or replaces the thread, so that the
    // receive path never waits for a decoder that is going away.
    void stopAccepting();
    // Test seam: the byte bound of the queue.
    void setQueueByteLimit(std::size_t bytes) { queueByteLimit.store(bytes); }
    std::size_t getQueuedBytes() const { return queuedBytes.load(); }

    // Events waiting in the queue.
    std::size_t backlog() const { return queueLength(); }
    // The canvas the initialisation took (null before or when none was found).
    // The session reads it after the thread has ended.
    OrvCanvas* getCanvas() const { return canvas.load(); }
    // True once the initialisation succeeded.
    bool isInitialized() const { return initialized.load(); }
    // Access units dropped at posting.
    int64_t getDroppedUnits() const { return droppedUnits.load(); }

    // ----- for the colour-conversion thread -----
    StreamDecoder* getStreamDecoder() const { return streamDecoder.get(); }
    const NativeDecoderSessionLink& getSession() const { return session; }
    // Gives a frame to the canvas (the canvas owns it from then on); the
    // first frame handed over by either thread also refreshes the canvas.
    void handOver(VideoFrame*& frame);

private:
    bool initDecoder();
    void decodeFrame(NativeClientVideoFrameEvent& event);
    // Posts a filled unit under postMutex, marking a gap before it.
    bool postQueued(QueuedAccessUnit* unit, std::size_t bytes);
    // Waits until `bytes` more fit the queue (or it is empty) or units are
    // refused; true when the thread still takes units.
    bool waitForRoom(std::size_t bytes);
    // Wakes the waits of waitForRoom.
    void signalRoom();
    // Decodes one unit and hands its picture over.
    void decodeUnit(const uint8_t* data, int32_t length, int32_t frameNumber);
    void reportOutOfSync();
    void writeStatisticsLine(int32_t frameNumber);
    void cleanUp();

    const NativeDecoderSessionLink session;
    const EncodingSpec encodingSpec;
    const int32_t width;
    const int32_t height;
    // Free units of queueAccessUnit; goes before the queue, which releases
    // the units still queued itself.
    const std::unique_ptr<AccessUnitPool> unitPool;

    std::unique_ptr<StreamDecoder> streamDecoder;
    std::atomic<OrvCanvas*> canvas{nullptr};
    std::unique_ptr<NativeColorConvThread> recodeThread;
    std::atomic<bool> initialized{false};
    bool parallelDecoding = false;  // Client.ParallelDecoding at initialisation
    int32_t decodeAttempts = 0;
    int32_t decodeErrorCount = 0;
    std::atomic<bool> refreshed{false};

    std::atomic<std::size_t> queueByteLimit{DEFAULT_QUEUE_BYTE_LIMIT};
    std::atomic<std::size_t> queuedBytes{0};
    std::mutex postMutex;     // serialises posters, so a gap marks the unit right after it
    bool gapPending = false;  // guarded by postMutex
    std::atomic<int64_t> droppedUnits{0};
    std::atomic<bool> accepting{true};
    std::atomic<int> roomWaiters{0};
    std::mutex roomMutex;
    std::condition_variable roomChanged;
    bool awaitingKeyFrame = false;
    int32_t unitsSkipped = 0;
};

// True when an access unit holds a NAL unit that starts decoding afresh: for
// H.264 a sequence or picture parameter set or an IDR slice, for HEVC a video,
// sequence or picture parameter set or an IRAP slice.
bool accessUnitStartsPicture(const uint8_t* data, int32_t length, bool h264);

}  // namespace orv
