#include "client/NativeClient/video/NativeClientAvVideoFrame.h"

#include "client/NativeClient/video/NativeClientLibAVLoader.h"
#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

namespace orv {

AvVideoFrame::~AvVideoFrame() {
    if (avFrame == nullptr) return;
    ORV_LOG_CRITICAL_C(LOG_DECODER, "AvVideoFrame not properly deinitialized");
    freeAvFrame();
}

void AvVideoFrame::freeAvFrame() {
    if (avFrame == nullptr) return;
    if (ownsImage)
        libAv().av_freep(&avFrame->data[0]);  // the one buffer av_image_alloc made for all planes
    else
        libAv().av_frame_unref(avFrame);
    ownsImage = false;
    libAv().av_frame_free(&avFrame);
}

uint8_t* AvVideoFrame::getPlane0() const { return avFrame ? avFrame->data[0] : nullptr; }
uint8_t* AvVideoFrame::getPlane1() const { return avFrame ? avFrame->data[1] : nullptr; }
uint8_t* AvVideoFrame::getPlane2() const { return avFrame ? avFrame->data[2] : nullptr; }
int32_t AvVideoFrame::getWidth() const { return avFrame ? avFrame->width : 0; }
int32_t AvVideoFrame::getHeight() const { return avFrame ? avFrame->height : 0; }
int32_t AvVideoFrame::getLinesize0() const { return avFrame ? avFrame->linesize[0] : 0; }
int32_t AvVideoFrame::getLinesize1() const { return avFrame ? avFrame->linesize[1] : 0; }
int32_t AvVideoFrame::getLinesize2() const { return avFrame ? avFrame->linesize[2] : 0; }

int32_t AvVideoFrame::getColorFormat() const {
    return avFrame ? colorFormatOfPixelFormat(avFrame->format) : COLOR_FORMAT_NONE;
}

int32_t AvVideoFrame::getPlaneFactor1() const {
    if (avFrame == nullptr) return 1;
    return avFrame->format == AV_PIX_FMT_YUV420P || avFrame->format == AV_PIX_FMT_YUVJ420P ? 2 : 1;
}

int32_t AvVideoFrame::getPlaneFactor2() const { return getPlaneFactor1(); }

uint8_t* const* AvVideoFrame::getPlanes() const { return avFrame ? avFrame->data : nullptr; }

int32_t AvVideoFrame::colorFormatOfPixelFormat(int pixelFormat) {
    switch (pixelFormat) {
        case AV_PIX_FMT_YUV420P:
            return COLOR_FORMAT_YUV420P;
        case AV_PIX_FMT_RGB24:
            return COLOR_FORMAT_RGB24;
        case AV_PIX_FMT_YUV444P:
            return COLOR_FORMAT_YUV444P;
        case AV_PIX_FMT_RGBA:
            return COLOR_FORMAT_RGBA;
        case AV_PIX_FMT_GBRP:
            return COLOR_FORMAT_GBRP;
        default:
            return COLOR_FORMAT_NONE;
    }
}

AVFrameAllocator& AVFrameAllocator::instance() {
    static AVFrameAllocator allocator;
    return allocator;
}

VideoFrame* AVFrameAllocator::newFrame(int32_t colorFormat) { return allocFrame(colorFormat, 0, 0); }

VideoFrame* AVFrameAllocator::allocFrame(int32_t /*colorFormat*/, int32_t width, int32_t height) {
    // Without the function table there is nothing to allocate with.
    AVFrame* picture = loadLibAv() ? libAv().av_frame_alloc() : nullptr;
    if (picture == nullptr) {
        ORV_LOG_ERROR_C(LOG_DECODER, "AVFrameAllocator: Could not allocate video frame");
        return nullptr;
    }
    picture->width = width;
    picture->height = height;
    auto* frame = new AvVideoFrame(this);
    frame->avFrame = picture;
    return frame;
}

void AVFrameAllocator::releaseFrame(VideoFrame*& frame) {
    if (frame == nullptr) return;
    if (frame->getOwner() != this) {
        // Not one of ours: it goes back to the allocator that made it.
        ORV_LOG_CRITICAL_C(LOG_DECODER, "AVFrameAllocator: Frame of a foreign allocator");
        VideoFrame::release(frame);
        return;
    }
    auto* own = static_cast<AvVideoFrame*>(frame);
    own->freeAvFrame();
    delete own;
    frame = nullptr;
}

}  // namespace orv
