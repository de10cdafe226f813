#pragma once

// The FFmpeg H.264 decoder: FFmpeg's decoder named "h264", one access unit
// per decode call through send-packet and receive-frame, with the pictures
// handed out as FFmpeg gives them (YUV420p, YUV444p, GBRP for lossless RGB)
// or converted to RGB24 inside decode when the output colour format is RGB24.
//
// Registered as "LibAVH264" when FFmpeg's libraries load and offer the
// decoder; it then serves every H.264 stream kind of the registry that
// OpenH264 serves, and the high 4:4:4 and lossless RGB kinds besides.
//
// Threading: as StreamDecoderLibAV. Set-up, decode and destruction run on
// the decoder thread.

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "client/NativeClient/video/NativeClientStreamDecoderLibAV.h"

namespace orv {

class StreamDecoderLibAVH264 : public StreamDecoderLibAV {
public:
    // Made by StreamDecoder::createDecoder for a "LibAVH264" row; the decoder
    // is opened by setupEncoder.
    StreamDecoderLibAVH264(int32_t width, int32_t height, int32_t outColorFormat, StreamTypeAndFormat stream,
                           int32_t bits);
    ~StreamDecoderLibAVH264() override = default;

    // Opens FFmpeg's "h264" decoder for low delay with slice threading (both
    // set before opening, where FFmpeg reads them); true when it is open.
    // False, with a warning or error line, when FFmpeg, its decoder, the
    // packet or the context is missing or the decoder does not open.
    bool setupEncoder() override;

    // Sends the unit and asks for at most one picture. Picture: the frame
    // holds FFmpeg's picture (colour code from its pixel format, planes
    // referencing FFmpeg's buffers), or, for output colour format RGB24, a
    // new converted frame that replaced it. NoPicture: FFmpeg took the unit
    // and holds its picture back (or the unit had none). Error: no open
    // decoder, no packet, no frame of the AVFrameAllocator, an empty unit, a
    // failed send or decode, or a failed conversion. On NoPicture and Error
    // the frame is released and null.
    DecodeResult decode(const uint8_t* data, int32_t length, VideoFrame*& frame) override;

    // The number of threads FFmpeg's slice threading may use; 0 (the default)
    // leaves FFmpeg's own default. Takes effect in setupEncoder. Benchmarks.
    void setThreadCount(int count) { threadCount = count; }

    // True when FFmpeg's libraries load and offer a decoder named "h264".
    static bool isAvailable();
    // Appends the eleven "LibAVH264" rows at the configured priority (default
    // 5) when the decoder is available and not switched off; true when they
    // were appended. Start-up thread.
    static bool registerDecoder();

    // FFmpeg's pixel-format choice, asked once a parameter set gave the
    // picture size and before FFmpeg allocates for it: none (the picture is
    // refused) when the coded size is outside 1..MAX_FRAME_DIMENSION a side,
    // else the software format, which FFmpeg offers last.
    static AVPixelFormat pictureFormatWithinLimits(AVCodecContext* context, const AVPixelFormat* offered);

private:
    int threadCount = 0;
};

}  // namespace orv
