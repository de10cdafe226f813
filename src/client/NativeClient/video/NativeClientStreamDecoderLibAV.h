#pragma once

// The base of the FFmpeg decoder family: the FFmpeg objects of one decoder
// (decoder description, codec context, packet, scaler context), its frames
// (AvVideoFrame from the process-wide AVFrameAllocator), the conversion of a
// decoded picture to RGB24 through libswscale, and the retired-context list
// that frees a destroyed decoder's FFmpeg objects only two seconds later.
//
// Every FFmpeg call goes through the loader's function table; a decoder made
// while FFmpeg cannot be loaded holds no FFmpeg object and decodes nothing.
//
// Threading: a decoder is made, set up, driven and destroyed on its decoder
// thread; convert may run on a colour-conversion thread at the same time as
// decode, and conversions of one decoder are serialised by its own mutex.
// The retired-context list and the conversion-time statistics are
// process-wide, each guarded by a mutex of its own.

#include "client/NativeClient/video/NativeClientStreamDecoder.h"

#include <cstdint>
#include <mutex>
#include <vector>

struct AVCodec;
struct AVCodecContext;
struct AVPacket;
struct SwsContext;

namespace orv {

// The conversion times of all FFmpeg decoders of the process, in
// milliseconds. Each decoder's construction resets all but reportCounter.
struct LibAvConversionStatistic {
    double max = 0;              // longest conversion since the last report
    double min = 2147483647.0;   // shortest conversion since the last report
    int32_t count = 0;           // samples behind the mean, capped at window + 1
    int32_t window = 50;         // cap of the samples that weigh the mean
    double mean = 0;             // running mean
    int32_t reportCounter = 0;   // conversions since the last report, all decoders
};

extern LibAvConversionStatistic libAvConversionTime;
extern std::mutex libAvConversionMutex;

// Conversions between two report lines.
constexpr int32_t LIBAV_CONVERSION_REPORT_INTERVAL = 50;

// The FFmpeg objects of destroyed decoders. A destroyed decoder's objects are
// kept until a later decoder is destroyed more than RETIRE_DELAY_MS after
// them, then freed. Retire times are 64-bit milliseconds.
class RetiredLibAvContexts {
public:
    static constexpr int64_t RETIRE_DELAY_MS = 2000;

    static RetiredLibAvContexts& instance();

    // Puts the objects (each may be null) at the head of the list with the
    // retire time, then frees every older entry retired more than
    // RETIRE_DELAY_MS before it. The new entry always stays.
    void retire(AVPacket* packet, AVCodecContext* codecContext, SwsContext* swsContext,
                int64_t retireTimeMs);

    // The retire times of the entries kept, newest first.
    std::vector<int64_t> retireTimes() const;

private:
    struct Entry {
        AVPacket* packet;
        AVCodecContext* codecContext;
        SwsContext* swsContext;
        int64_t retireTimeMs;
    };
    RetiredLibAvContexts() = default;
    static void freeEntry(Entry& entry);

    mutable std::mutex mutex;
    std::vector<Entry> entries;  // newest first
};

// The clock a decoder's destruction reads for its retire time: monotonic
// milliseconds. Tests put in a clock of their own; null restores the default.
using LibAvRetireClock = uint64_t (*)();
void setLibAvRetireClock(LibAvRetireClock clock);

class StreamDecoderLibAV : public StreamDecoder {
public:
    // Hands the codec context, packet and scaler context to the
    // retired-context list (with the clock's time); frees nothing itself.
    ~StreamDecoderLibAV() override;

    // A new RGB24 frame of the picture's own size, converted from the
    // picture's own pixel format: a pooled DecodedVideoFrame when its rows
    // (3 bytes a pixel) are a multiple of 32 bytes, else an AvVideoFrame
    // owning its image, rows aligned to 32 bytes. The scaler is made again
    // whenever the format or size of the picture differs from the one it was
    // made for. Null, with a line,
    // for a frame without a picture, a frame of another allocator, a size out
    // of limits, a format libswscale does not take, or no memory.
    VideoFrame* convert(const VideoFrame& frame) override;

    // An AvVideoFrame with an empty AVFrame of the decoder's size; null when
    // FFmpeg cannot give one.
    VideoFrame* allocFrame(int32_t colorFormat) override;
    // Back to the AVFrameAllocator; the pointer is null afterwards.
    void releaseFrame(VideoFrame*& frame) override;

    // Makes the scaler from the stream's pixel format (getAvPixelFormat) to
    // RGB24 at the decoder's size; true when libswscale gave one.
    bool prepareConversion() override;

    // Allocates the packet when there is none; false when there is still none.
    bool allocPacket();

    // The pixel format FFmpeg's H.264 decoder gives for the stream's colour
    // format: 0 YUV420P, 6 YUV444P, 125 (lossless RGB) GBRP; any other is
    // reported as a critical line and taken as YUV420P.
    int getAvPixelFormat() const;

    // The opened codec context, or null. For tests and benchmarks.
    const AVCodecContext* getCodecContext() const { return codecContext; }

    // Registers the family's decoders: StreamDecoderLibAVH264::registerDecoder.
    static bool registerDecoders();

protected:
    // Runs the StreamDecoder constructor, sets the name "LibAv", allocates
    // the packet and resets the conversion-time statistics.
    StreamDecoderLibAV(int32_t width, int32_t height, int32_t outColorFormat, StreamTypeAndFormat stream,
                       int32_t bits);

    const AVCodec* codec = nullptr;          // FFmpeg's own static object
    AVCodecContext* codecContext = nullptr;  // owned; retired on destruction
    AVPacket* packet = nullptr;              // owned; reused for every unit

private:
    // Makes sure swsContext converts pictures of that format and size
    // (conversionMutex held); false when libswscale refuses.
    bool ensureScaler(int pixelFormat, int32_t pictureWidth, int32_t pictureHeight);
    // Adds one conversion time and writes the report every 50 conversions.
    void recordConversionTime(double milliseconds) const;

    std::mutex conversionMutex;
    SwsContext* swsContext = nullptr;  // owned; retired on destruction
    int scalerPixelFormat = -1;
    int32_t scalerWidth = 0;
    int32_t scalerHeight = 0;
};

}  // namespace orv
