#include "client/NativeClient/video/NativeClientVideoFrame.h"

#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/core/OrvMutex.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace orv {

namespace {

constexpr std::size_t PLANE_MARGIN = 32;

// Guards the free list of the process-wide DecodedFrameAllocator.
OrvMutex& poolMutex() {
    static OrvMutex mutex;
    return mutex;
}

VideoFrame* freeListHead = nullptr;

bool dimensionsInLimits(int32_t width, int32_t height) {
    return width >= 0 && height >= 0 && width <= MAX_FRAME_DIMENSION &&
           height <= MAX_FRAME_DIMENSION;
}

std::size_t rowsOf(int32_t height, int32_t factor) {
    if (height <= 0) return 0;
    if (factor <= 1) return static_cast<std::size_t>(height);
    return (static_cast<std::size_t>(height) + static_cast<std::size_t>(factor) - 1) /
           static_cast<std::size_t>(factor);
}

int32_t chromaWidth(int32_t width) { return width > 0 ? (width + 1) / 2 : 0; }

// Copies rows of rowBytes from a source plane of stride sourceStride into a
// destination plane of stride rowBytes; one piece when the strides agree.
bool copyRows(uint8_t* destination, const uint8_t* source, int32_t sourceStride,
              std::size_t rowBytes, std::size_t rows) {
    if (rowBytes == 0 || rows == 0) return true;
    if (destination == nullptr || source == nullptr || sourceStride < 0 ||
        static_cast<std::size_t>(sourceStride) < rowBytes) {
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(sourceStride);
    if (stride == rowBytes) {
        std::memcpy(destination, source, rowBytes * rows);
        return true;
    }
    for (std::size_t row = 0; row < rows; ++row) {
        std::memcpy(destination + row * rowBytes, source + row * stride, rowBytes);
    }
    return true;
}

const uint8_t* sourcePlane(const VideoFrame& frame, int plane) {
    switch (plane) {
        case 0: return frame.getPlane0();
        case 1: return frame.getPlane1();
        default: return frame.getPlane2();
    }
}

int32_t sourceLinesize(const VideoFrame& frame, int plane) {
    switch (plane) {
        case 0: return frame.getLinesize0();
        case 1: return frame.getLinesize1();
        default: return frame.getLinesize2();
    }
}

int32_t sourceFactor(const VideoFrame& frame, int plane) {
    switch (plane) {
        case 0: return frame.getPlaneFactor0();
        case 1: return frame.getPlaneFactor1();
        default: return frame.getPlaneFactor2();
    }
}

}  // namespace

bool VideoFrame::isPacked() const {
    const int32_t w = getWidth();
    const int32_t l0 = getLinesize0();
    const int32_t l1 = getLinesize1();
    const int32_t l2 = getLinesize2();
    switch (getColorFormat()) {
        case COLOR_FORMAT_RGB24:
            return l0 == 3 * w && l1 == 0 && l2 == 0;
        case COLOR_FORMAT_GBRP:
            return l0 == w && l1 == w && l2 == w && getPlaneFactor1() == 1 &&
                   getPlaneFactor2() == 1;
        case COLOR_FORMAT_YUV420P:
            return l0 == w && l1 == chromaWidth(w) && l2 == chromaWidth(w) &&
                   getPlaneFactor1() == 2 && getPlaneFactor2() == 2;
        case COLOR_FORMAT_NV12:
            return l0 == w && l1 == 2 * chromaWidth(w) && l2 == 0 && getPlaneFactor1() == 2;
        default:
            return false;
    }
}

void VideoFrame::release(VideoFrame*& frame) {
    if (frame == nullptr) return;
    frame->getOwner()->releaseFrame(frame);
    frame = nullptr;
}

DecodedVideoFrame::DecodedVideoFrame(VideoFrameAllocator* owner, int32_t colorFormat)
    : VideoFrame(owner), colorFormat(colorFormat) {}

DecodedVideoFrame::~DecodedVideoFrame() {
    for (uint8_t* plane : planes) std::free(plane);
}

int32_t DecodedVideoFrame::getPlaneFactor1() const {
    return (colorFormat == COLOR_FORMAT_YUV420P || colorFormat == COLOR_FORMAT_NV12) ? 2 : 1;
}

int32_t DecodedVideoFrame::getPlaneFactor2() const {
    return colorFormat == COLOR_FORMAT_YUV420P ? 2 : 1;
}

void DecodedVideoFrame::computeLinesizes() {
    // A width beyond the limits would overflow 4 * w; such a frame claims no rows.
    const int32_t w = dimensionsInLimits(width, 0) ? width : 0;
    switch (colorFormat) {
        case COLOR_FORMAT_YUV420P:
            linesizes[0] = w;
            linesizes[1] = chromaWidth(w);
            linesizes[2] = chromaWidth(w);
            break;
        case COLOR_FORMAT_YUV444P:
        case COLOR_FORMAT_GBRP:
            linesizes[0] = w;
            linesizes[1] = w;
            linesizes[2] = w;
            break;
        case COLOR_FORMAT_NV12:
            linesizes[0] = w;
            linesizes[1] = 2 * chromaWidth(w);
            linesizes[2] = 0;
            break;
        case COLOR_FORMAT_RGB24:
            linesizes[0] = 3 * w;
            linesizes[1] = 0;
            linesizes[2] = 0;
            break;
        case COLOR_FORMAT_RGBA:
        case COLOR_FORMAT_RGB10A2:
            linesizes[0] = 4 * w;
            linesizes[1] = 0;
            linesizes[2] = 0;
            break;
        default:
            break;
    }
}

std::size_t DecodedVideoFrame::planeBytes(int plane) const {
    if (plane < 0 || plane > 2 || linesizes[plane] <= 0) return 0;
    const int32_t factor = plane == 0 ? 1 : (plane == 1 ? getPlaneFactor1() : getPlaneFactor2());
    return static_cast<std::size_t>(linesizes[plane]) * rowsOf(height, factor);
}

bool DecodedVideoFrame::ensurePlaneCapacity(std::size_t bytes0, std::size_t bytes1,
                                            std::size_t bytes2) {
    const std::size_t counts[3] = {bytes0, bytes1, bytes2};
    bool ok = true;
    for (int p = 0; p < 3; ++p) {
        if (p != 0 && counts[p] == 0) continue;
        if (planes[p] != nullptr && capacities[p] >= counts[p]) continue;
        if (counts[p] > std::numeric_limits<std::size_t>::max() - PLANE_MARGIN) {
            ok = false;
            continue;
        }
        const std::size_t size = counts[p] + PLANE_MARGIN;
        void* grown = std::realloc(planes[p], size);  // realloc(nullptr, n) allocates
        if (grown == nullptr) {
            ok = false;
            continue;
        }
        planes[p] = static_cast<uint8_t*>(grown);
        capacities[p] = size;
    }
    return ok;
}

bool DecodedVideoFrame::resize(int32_t newColorFormat, int32_t newWidth, int32_t newHeight) {
    if (!dimensionsInLimits(newWidth, newHeight)) return false;
    colorFormat = newColorFormat;
    width = newWidth;
    height = newHeight;
    computeLinesizes();
    return ensurePlaneCapacity(planeBytes(0), planeBytes(1), planeBytes(2));
}

bool DecodedVideoFrame::copyPackedFrom(const VideoFrame& source) {
    const std::size_t bytes = planeBytes(0);
    if (!ensurePlaneCapacity(bytes, 0, 0)) return false;
    return copyRows(planes[0], source.getPlane0(), source.getLinesize0(),
                    static_cast<std::size_t>(linesizes[0]), rowsOf(height, 1));
}

bool DecodedVideoFrame::copyPlanarFrom(const VideoFrame& source) {
    if (!ensurePlaneCapacity(planeBytes(0), planeBytes(1), planeBytes(2))) return false;
    const int32_t factors[3] = {1, getPlaneFactor1(), getPlaneFactor2()};
    for (int p = 0; p < 3; ++p) {
        // A source subsampled otherwise than the layout has rows we cannot map.
        if (sourceFactor(source, p) != factors[p]) return false;
        if (!copyRows(planes[p], sourcePlane(source, p), sourceLinesize(source, p),
                      static_cast<std::size_t>(linesizes[p]), rowsOf(height, factors[p]))) {
            return false;
        }
    }
    return true;
}

bool DecodedVideoFrame::copyNv12From(const VideoFrame& source) {
    if (!ensurePlaneCapacity(planeBytes(0), planeBytes(1), 0)) return false;
    return copyRows(planes[0], source.getPlane0(), source.getLinesize0(),
                    static_cast<std::size_t>(linesizes[0]), rowsOf(height, 1)) &&
           copyRows(planes[1], source.getPlane1(), source.getLinesize1(),
                    static_cast<std::size_t>(linesizes[1]), rowsOf(height, 2));
}

DecodedFrameAllocator& DecodedFrameAllocator::instance() {
    static DecodedFrameAllocator allocator;
    return allocator;
}

VideoFrame* DecodedFrameAllocator::newFrame(int32_t colorFormat) {
    return new (std::nothrow) DecodedVideoFrame(this, colorFormat);
}

void DecodedFrameAllocator::releaseFrame(VideoFrame*& frame) {
    if (frame == nullptr) return;
    {
        OrvScopedLock lock(&poolMutex());
        frame->link = freeListHead;
        freeListHead = frame;
    }
    frame = nullptr;
}

VideoFrame* DecodedFrameAllocator::allocFrame(int32_t colorFormat, int32_t width,
                                              int32_t height) {
    DecodedVideoFrame* frame = nullptr;
    {
        OrvScopedLock lock(&poolMutex());
        VideoFrame** slot = &freeListHead;
        while (*slot != nullptr) {
            if ((*slot)->getColorFormat() == colorFormat) {
                VideoFrame* found = *slot;
                *slot = found->link;
                found->link = nullptr;
                frame = static_cast<DecodedVideoFrame*>(found);  // only ours are pooled
                break;
            }
            slot = &(*slot)->link;
        }
    }
    if (frame == nullptr) {
        frame = static_cast<DecodedVideoFrame*>(newFrame(colorFormat));
        if (frame == nullptr) {
            ORV_LOG_CRITICAL_C(LOG_DECODER, "Frame allocation failed: out of memory");
            return nullptr;
        }
    }
    if (!frame->resize(colorFormat, width, height)) {
        ORV_LOG_CRITICAL_C(LOG_DECODER, "Frame allocation failed for " + colorFormatName(colorFormat) +
                                            " " + std::to_string(width) + "x" +
                                            std::to_string(height));
        VideoFrame* back = frame;
        releaseFrame(back);
        return nullptr;
    }
    return frame;
}

bool copyVideoFrame(DecodedVideoFrame& destination, const VideoFrame& source) {
    const int32_t code = source.getColorFormat();
    const int32_t width = source.getWidth();
    const int32_t height = source.getHeight();
    if (!dimensionsInLimits(width, height)) {
        ORV_LOG_CRITICAL_C(LOG_DECODER, "Frame size out of limits in copy " + std::to_string(width) +
                                            "x" + std::to_string(height));
        return false;
    }
    destination.setColorFormat(code);
    destination.setWidth(width);
    destination.setHeight(height);
    bool (DecodedVideoFrame::*copy)(const VideoFrame&) = nullptr;
    switch (code) {
        case COLOR_FORMAT_RGB24:
        case COLOR_FORMAT_RGBA:
            copy = &DecodedVideoFrame::copyPackedFrom;
            break;
        case COLOR_FORMAT_YUV420P:
        case COLOR_FORMAT_YUV444P:
        case COLOR_FORMAT_GBRP:
            copy = &DecodedVideoFrame::copyPlanarFrom;
            break;
        case COLOR_FORMAT_NV12:
            copy = &DecodedVideoFrame::copyNv12From;
            break;
        default:
            break;
    }
    if (copy == nullptr) {
        // Nothing is copied: the destination keeps its line sizes and pixels.
        ORV_LOG_CRITICAL_C(LOG_DECODER, "Unsupported colorscheme in copy " + std::to_string(code));
    } else {
        destination.computeLinesizes();
        if ((destination.*copy)(source)) return true;
        ORV_LOG_CRITICAL_C(LOG_DECODER, "Frame copy failed for " + colorFormatName(code) + " " +
                                            std::to_string(width) + "x" + std::to_string(height));
    }
    // The line sizes now span the new height: back them with memory (stale
    // contents), or claim no rows at all, so no reader passes a buffer's end.
    if (!destination.ensurePlaneCapacity(destination.planeBytes(0), destination.planeBytes(1),
                                         destination.planeBytes(2))) {
        destination.setHeight(0);
    }
    return false;
}

}  // namespace orv
