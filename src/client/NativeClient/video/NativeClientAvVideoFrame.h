#pragma once

// Frames that wrap one FFmpeg frame, and the allocator that makes them.
//
// The FFmpeg decoders decode straight into an AVFrame, and the conversion to
// RGB24 writes into one; the rest of the client reads such pictures through
// the common VideoFrame interface. The planes are the AVFrame's own: FFmpeg's
// reference-counted buffers for a decoded picture (ownsImage false), or one
// buffer from av_image_alloc for a converted one (ownsImage true). Line sizes
// are the true row strides, usually padded, so such frames are rarely packed.
//
// Colour code of a frame, from the AVFrame's pixel format:
//
//   AV_PIX_FMT_YUV420P  0 (YUV420p)   plane factors 1, 2, 2
//   AV_PIX_FMT_RGB24    125 (RGB24)   1, 1, 1
//   AV_PIX_FMT_YUV444P  6 (YUV444p)   1, 1, 1
//   AV_PIX_FMT_RGBA     147 (RGBA)    1, 1, 1
//   AV_PIX_FMT_GBRP     160 (GBRP)    1, 1, 1
//   any other           99999 (none)
//
// A full-range 4:2:0 picture (AV_PIX_FMT_YUVJ420P) has colour code 99999, so
// nothing draws it as YUV420p; its chroma planes still report factor 2, as
// they hold half the rows.
//
// The allocator keeps no pool: every frame is made when asked for and freed
// when given back. It needs the FFmpeg function table (loadLibAv() true).
//
// Threading: the allocator has no state and may be used from any thread; a
// frame is used by one thread at a time.

#include "client/NativeClient/video/NativeClientVideoFrame.h"

#include <cstdint>

struct AVFrame;

namespace orv {

class AvVideoFrame : public VideoFrame {
public:
    // A frame of that allocator without an AVFrame.
    explicit AvVideoFrame(VideoFrameAllocator* owner) : VideoFrame(owner) {}
    // A frame still holding its AVFrame was not given back through its
    // allocator: a critical line, and the AVFrame and its buffers are freed.
    ~AvVideoFrame() override;

    // The AVFrame's data pointers; null without an AVFrame.
    uint8_t* getPlane0() const override;
    uint8_t* getPlane1() const override;
    uint8_t* getPlane2() const override;
    // The AVFrame's size; 0 without an AVFrame.
    int32_t getWidth() const override;
    int32_t getHeight() const override;
    // The AVFrame's line sizes; 0 without an AVFrame.
    int32_t getLinesize0() const override;
    int32_t getLinesize1() const override;
    int32_t getLinesize2() const override;
    // From the AVFrame's pixel format (table above); 99999 without an AVFrame.
    int32_t getColorFormat() const override;
    // 2 for the chroma planes of a 4:2:0 picture, else 1.
    int32_t getPlaneFactor1() const override;
    int32_t getPlaneFactor2() const override;
    // The AVFrame's data array; null without an AVFrame.
    uint8_t* const* getPlanes() const override;

    // The wrapped FFmpeg frame, or null.
    AVFrame* getAvFrame() const { return avFrame; }
    // True when the image buffer was allocated by the client (av_image_alloc)
    // and is freed with av_freep on release.
    bool getOwnsImage() const { return ownsImage; }
    void setOwnsImage(bool value) { ownsImage = value; }

    // The FFmpeg pixel format's colour code (table above).
    static int32_t colorFormatOfPixelFormat(int pixelFormat);

private:
    friend class AVFrameAllocator;
    // Frees the picture and the AVFrame (FFmpeg loaded); avFrame is null afterwards.
    void freeAvFrame();

    AVFrame* avFrame = nullptr;
    bool ownsImage = false;
};

// The process-wide allocator of AvVideoFrame objects.
class AVFrameAllocator : public VideoFrameAllocator {
public:
    static AVFrameAllocator& instance();

    // A frame with an empty AVFrame of size 0 x 0; the code is not stored
    // (the picture alone gives the colour code). Null, with an error line,
    // when FFmpeg is not loaded or cannot allocate a frame.
    VideoFrame* newFrame(int32_t colorFormat) override;
    // A frame with an empty AVFrame (no buffers, format AV_PIX_FMT_NONE) of
    // the given size; the code is not stored. Null as newFrame.
    VideoFrame* allocFrame(int32_t colorFormat, int32_t width, int32_t height) override;
    // Frees the frame, its AVFrame and its picture (the client's own image
    // with av_freep, FFmpeg's buffers by unreferencing them) and nulls the
    // caller's pointer; null is ignored. Only frames of this allocator.
    void releaseFrame(VideoFrame*& frame) override;

private:
    AVFrameAllocator() = default;
};

}  // namespace orv
