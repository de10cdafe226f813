#pragma once

// The built-in H.264 decoder over OpenH264's public decoder interface.
//
// One instance decodes the stream of one remote screen in stream order (the
// library keeps reference pictures and parameter sets between calls); a new
// stream gets a new instance. decode hands the library one access unit and,
// when a picture comes out, fills the caller's pooled frame with it: as
// YUV420p planes (the library's own output) or converted in the same call to
// RGB24 or RGBA, by the decoder's output colour format.
//
// Threading: set-up, decode and the destructor run on the owning decoder
// thread and alone touch the library decoder; convert may run on another
// thread at the same time, as it reads only the frame it is given.

#include "client/NativeClient/video/NativeClientStreamDecoder.h"

#include <string>

class ISVCDecoder;

namespace orv {

// The library's file name, "openh264.so". Kept for reference; the decoder is
// linked in and does not load it.
extern const std::string openH264LibraryFile;

class StreamDecoderOpenH264 : public StreamDecoder {
public:
    // Created by StreamDecoder::createDecoder with the chosen output format and
    // the stream's announced size, kind and bits. Not ready until setupEncoder.
    StreamDecoderOpenH264(int32_t width, int32_t height, int32_t outColorFormat,
                          StreamTypeAndFormat stream, int32_t bits);
    // Uninitialises and destroys the library decoder when set-up made one.
    ~StreamDecoderOpenH264() override;

    // Creates and initialises the library decoder (slice-copy concealment);
    // false, with a critical line, when the library refuses.
    bool setupEncoder() override;

    // Picture: the frame takes the picture's size (checked against
    // MAX_FRAME_DIMENSION), the output colour format and its pixels.
    // NoPicture: the unit yielded no picture and reported no error. Error: no
    // library decoder, an empty unit, a library error state (lost reference,
    // bitstream error, missing parameter sets and the logic errors), a picture
    // size out of limits or a frame that cannot be sized. On NoPicture and
    // Error the frame is released and null.
    DecodeResult decode(const uint8_t* data, int32_t length, VideoFrame*& frame) override;

    // A new RGB24 frame of the YUV420p frame's own size; null for another
    // format, planes that do not hold the picture, or no frame to be had.
    VideoFrame* convert(const VideoFrame& frame) override;

    // Nothing to prepare: answers true.
    bool prepareConversion() override { return true; }
    // Answers true.
    bool isReady() const { return true; }
    // "OpenH264".
    std::string getLibraryName() const { return "OpenH264"; }

    // The conversion convert performs.
    VideoFrame* yuv420pFrameToRgb24(const VideoFrame& frame);
    // A new RGB24 frame from an NV12 frame at its own size (every pixel,
    // odd sizes included); null when the frame cannot be converted.
    VideoFrame* nv12FrameToRgb24(const VideoFrame& frame);

    // Appends the six rows (baseline, main and high 4:2:0 8-bit streams, out
    // as YUV420p natively or as RGB24 converted inside decode) at the
    // configured priority (default 3); false, with nothing appended, when the
    // family is switched off. Start-up thread.
    static bool registerDecoder();
    // Answers true.
    static bool isAvailable() { return true; }

private:
    ISVCDecoder* decoderHandle = nullptr;
};

}  // namespace orv
