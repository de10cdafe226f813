#pragma once

// The stream decoder interface and the process-wide decoder registry.
//
// A concrete decoder decodes one access unit at a time into a frame of a fixed
// output colour format, can convert such a frame into RGB24, and allocates and
// releases its frames. At start-up each decoder family appends registry rows
// (stream kind -> output format, native or converted, externally convertible,
// priority); a decoder thread then asks findOptimalDecoder for the best
// decoder for its stream and what its canvas can draw.
//
// Threading: registerDecoders runs once on the start-up thread before any
// decoder thread exists; afterwards decoderRegistry and supportedEncodings are
// only read. findOptimalDecoder and createDecoder may run on several decoder
// threads at once. One decoder instance is driven by its decoder thread;
// convert may run on a colour-conversion thread at the same time as decode.

#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orv {

// (stream type, stream colour format) of an encoding specification.
using StreamTypeAndFormat = std::pair<int32_t, int32_t>;

// One row of the decoder registry.
struct DecoderRegistryEntry {
    std::string decoderName;     // "OpenH264" or "LibAVH264"
    EncodingSpec spec;           // the stream kind the row serves
    int32_t outColorFormat = 0;  // colour format of the frames handed out
    bool nativeColor = false;    // output comes without a conversion inside the decoder
    bool externalConversion = false;  // frames may be converted afterwards by convert
    int32_t priority = 0;        // higher wins; may be negative

    // "<name>, (native|converted cf), out format <format>, priority <p> (<spec text>)".
    std::string toString() const;
};

// The outcome of one decode call.
enum class DecodeResult {
    Picture,    // the frame holds the unit's picture
    NoPicture,  // the unit was accepted but yielded no picture (e.g. parameter sets only)
    Error,      // the unit could not be decoded; counts towards the decoder thread's resync
};

// The remembered last selection, keyed on the stream kind and on which of the
// candidate output formats the asking canvas can draw.
// Threading: every member locks; safe from any thread.
class DecoderSelectionCache {
public:
    struct Key {
        EncodingSpec spec;
        std::vector<int32_t> drawableFormats;  // ascending, distinct
    };
    // True and the remembered choice when the key equals the remembered one.
    bool lookup(const Key& key, std::string& decoderName, int32_t& outColorFormat) const;
    // Remembers the choice for the key, replacing the one before.
    void store(const Key& key, const std::string& decoderName, int32_t outColorFormat);
    // Forgets the remembered choice (back to the state before the first selection).
    void clear();
    // True once a choice is remembered.
    bool isValid() const;

private:
    mutable std::mutex mutex;
    bool valid = false;
    Key key{EncodingSpec{}, {}};
    std::string decoderName;
    int32_t outColorFormat = 0;
};

// What a canvas answers when asked whether it draws a colour format.
using CanvasFormatTest = std::function<bool(int32_t colorFormat)>;

class StreamDecoder {
public:
    virtual ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Decodes one access unit. frame must come from allocFrame(outColorFormat)
    // and stays the caller's. On Picture the frame holds the picture (its size
    // may differ from the announced one); on NoPicture and Error the frame is
    // given back to its allocator and frame is null, so nothing stale is drawn.
    virtual DecodeResult decode(const uint8_t* data, int32_t length, VideoFrame*& frame) = 0;

    // A new RGB24 frame converted from the given frame at the frame's own size,
    // or null when it cannot be converted. The input stays the caller's; the
    // caller releases both. May run concurrently with decode.
    virtual VideoFrame* convert(const VideoFrame& frame) = 0;

    // True for an H.264 stream: stream type at most 6, or 9.
    bool isH264() const { return h264Stream; }

    // A frame of the code at the decoder's width and height from the pooled
    // allocator; null when it cannot be had (the caller drops the unit).
    virtual VideoFrame* allocFrame(int32_t colorFormat);
    // Gives the frame back to its allocator and nulls the pointer.
    virtual void releaseFrame(VideoFrame*& frame);

    // Opens the decoding library; true when the decoder can decode.
    virtual bool setupEncoder() = 0;
    // Prepares convert; true on success.
    virtual bool prepareConversion() = 0;

    // The values given at construction; they never change.
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    int32_t getOutColorFormat() const { return outColorFormat; }
    int32_t getStreamType() const { return streamType; }
    int32_t getStreamColorFormat() const { return streamColorFormat; }
    int32_t getBits() const { return bits; }
    // Pictures this decoder has output.
    int32_t getDecodedFrameCount() const { return decodedFrameCount.load(); }
    // The decoder's name, the prefix of its log lines.
    const std::string& getName() const { return name; }

    // ----- registry (process-wide) -----

    // Rows in registration order; appended only by the families' registration.
    static std::vector<DecoderRegistryEntry> decoderRegistry;
    // Distinct stream kinds of decoderRegistry, filled by the start-up.
    static std::vector<EncodingSpec> supportedEncodings;
    static DecoderSelectionCache selectionCache;

    // Registers the FFmpeg family, then the OpenH264 family; true when at
    // least one registered. Start-up thread, once.
    static bool registerDecoders();

    // Creates the family's "Client.Decoder.<name>.enabled" and ".priority"
    // settings and answers the priority to register with, or -1 when the
    // family is switched off. Default priority -1 or -2 makes "enabled"
    // default to false; with -2 the switch is not consulted.
    static int32_t configuredPriority(const std::string& decoderName, int32_t defaultPriority);

    // A new decoder of that name, or null (critical line) for an unknown name.
    static std::unique_ptr<StreamDecoder> createDecoder(const std::string& decoderName,
                                                        int32_t width, int32_t height,
                                                        int32_t outColorFormat,
                                                        StreamTypeAndFormat stream, int32_t bits);

    // The best decoder for the stream and a canvas that draws the formats
    // canvasSupports accepts (three passes: native output the canvas draws,
    // converted output the canvas draws, externally convertible output), or
    // null when no row fits. An empty canvasSupports draws nothing. The choice
    // is remembered per stream kind and drawable formats.
    static std::unique_ptr<StreamDecoder> findOptimalDecoder(const CanvasFormatTest& canvasSupports,
                                                             StreamTypeAndFormat stream,
                                                             int32_t bits, int32_t width,
                                                             int32_t height);

protected:
    StreamDecoder(int32_t width, int32_t height, int32_t outColorFormat,
                  StreamTypeAndFormat stream, int32_t bits);

    const int32_t width;
    const int32_t height;
    const int32_t outColorFormat;
    const int32_t streamType;
    const int32_t streamColorFormat;
    const int32_t bits;
    const bool h264Stream;
    std::atomic<int32_t> decodedFrameCount{0};
    std::string name{"StreamDecoder"};
};

}  // namespace orv
