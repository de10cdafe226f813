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

// The free list and the bytes of plane buffers its frames hold; both, and
// the limit, guarded by poolMutex().
VideoFrame* freeListHead = nullptr;
std::size_t freeListBytes = 0;
std::size_t freeListLimit = DEFAULT_FRAME_POOL_LIMIT;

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

// Line sizes of the layout table for a code and a width within the limits;
// false for a code outside the table.
bool layoutLinesizes(int32_t code, int32_t w, int32_t linesizes[3]) {
    switch (code) {
        case COLOR_FORMAT_YUV420P:
            linesizes[0] = w;
            linesizes[1] = chromaWidth(w);
            linesizes[2] = chromaWidth(w);
            return true;
        case COLOR_FORMAT_YUV444P:
        case COLOR_FORMAT_GBRP:
            linesizes[0] = w;
            linesizes[1] = w;
            linesizes[2] = w;
            return true;
        case COLOR_FORMAT_NV12:
            linesizes[0] = w;
            linesizes[1] = 2 * chromaWidth(w);
            linesizes[2] = 0;
            return true;
        case COLOR_FORMAT_RGB24:
            linesizes[0] = 3 * w;
            linesizes[1] = 0;
            linesizes[2] = 0;
            return true;
        case COLOR_FORMAT_RGBA:
        case COLOR_FORMAT_RGB10A2:
            linesizes[0] = 4 * w;
            linesizes[1] = 0;
            linesizes[2] = 0;
            return true;
        default:
            return false;
    }
}

// Vertical subsampling of plane p of a DecodedVideoFrame of the code.
int32_t layoutFactor(int32_t code, int plane) {
    if (plane == 1) return (code == COLOR_FORMAT_YUV420P || code == COLOR_FORMAT_NV12) ? 2 : 1;
    if (plane == 2) return code == COLOR_FORMAT_YUV420P ? 2 : 1;
    return 1;
}

std::size_t bufferBytes(const DecodedVideoFrame& frame) {
    return frame.getCapacity0() + frame.getCapacity1() + frame.getCapacity2();
}

// True when the frame's buffers hold each plane's need.
bool buffersHold(const DecodedVideoFrame& frame, const std::size_t need[3]) {
    return frame.getCapacity0() >= need[0] && frame.getCapacity1() >= need[1] &&
           frame.getCapacity2() >= need[2];
}

// True when `capacity` bytes are more than twice a need of `need` bytes
// (margins included): buffers worth replacing by a frame of the right size.
bool oversized(std::size_t capacity, std::size_t need) {
    return capacity > 2 * (need + 3 * PLANE_MARGIN);
}

// A frame that lies in the free list through this many allocations is not
// needed by any stream (a stream takes its spare frames back within a few)
// and is freed; the free list is swept for such frames every
// POOL_SWEEP_INTERVAL allocations.
constexpr std::uint64_t POOL_STALE_AGE = 128;
constexpr std::uint64_t POOL_SWEEP_INTERVAL = 32;

// Allocations so far; guarded by poolMutex().
std::uint64_t poolClock = 0;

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
    int32_t layout[3];
    if (!layoutLinesizes(colorFormat, w, layout)) return;
    for (int p = 0; p < 3; ++p) linesizes[p] = layout[p];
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

// Unlinks the frames that have lain in the free list for POOL_STALE_AGE
// allocations and returns them as a chain through their links, for the
// caller to delete once the pool mutex is released. Pool mutex held.
VideoFrame* DecodedFrameAllocator::unlinkStaleFrames() {
    VideoFrame* stale = nullptr;
    VideoFrame** slot = &freeListHead;
    while (*slot != nullptr) {
        VideoFrame* current = *slot;
        if (poolClock - current->pooledAt < POOL_STALE_AGE) {
            slot = &current->link;
            continue;
        }
        *slot = current->link;
        freeListBytes -= bufferBytes(*static_cast<DecodedVideoFrame*>(current));
        current->link = stale;
        stale = current;
    }
    return stale;
}

void DecodedFrameAllocator::deleteChain(VideoFrame* chain) {
    while (chain != nullptr) {
        VideoFrame* next = chain->link;
        delete chain;
        chain = next;
    }
}

void DecodedFrameAllocator::releaseFrame(VideoFrame*& frame) {
    if (frame == nullptr) return;
    auto* decoded = static_cast<DecodedVideoFrame*>(frame);  // only ours come back here
    frame = nullptr;
    const std::size_t bytes = bufferBytes(*decoded);
    {
        OrvScopedLock lock(&poolMutex());
        if (freeListBytes < freeListLimit) {
            decoded->link = freeListHead;
            decoded->pooledAt = poolClock;
            freeListHead = decoded;
            freeListBytes += bytes;
            return;
        }
    }
    delete decoded;
}

VideoFrame* DecodedFrameAllocator::allocFrame(int32_t colorFormat, int32_t width,
                                              int32_t height) {
    // What the picture needs of each plane, when the code is of the layout
    // table; for another code any frame of the code will do.
    std::size_t need[3] = {0, 0, 0};
    int32_t layout[3];
    const bool sized = dimensionsInLimits(width, height) && layoutLinesizes(colorFormat, width, layout);
    if (sized) {
        for (int p = 0; p < 3; ++p)
            need[p] = static_cast<std::size_t>(layout[p]) * rowsOf(height, layoutFactor(colorFormat, p));
    }
    const std::size_t totalNeed = need[0] + need[1] + need[2];
    DecodedVideoFrame* frame = nullptr;
    VideoFrame* stale = nullptr;
    {
        OrvScopedLock lock(&poolMutex());
        // Most recently released first: a frame whose buffers fit the
        // picture, else one that holds it and was last handed out for a
        // request of about this size (its user resizes it to pictures larger
        // than it asks for). A frame far too large for this request and its
        // own stays out of use, to be swept as stale, so one large picture
        // does not pin its buffers and one stream does not take another's.
        VideoFrame** fitting = nullptr;
        VideoFrame** holding = nullptr;
        for (VideoFrame** slot = &freeListHead; *slot != nullptr; slot = &(*slot)->link) {
            if ((*slot)->getColorFormat() != colorFormat) continue;
            const auto& candidate = *static_cast<const DecodedVideoFrame*>(*slot);  // only ours are pooled
            if (!sized) {
                fitting = slot;
                break;
            }
            if (!buffersHold(candidate, need)) continue;
            if (!oversized(bufferBytes(candidate), totalNeed)) {
                fitting = slot;
                break;
            }
            if (holding == nullptr && !oversized(candidate.requestedBytes, totalNeed) &&
                !oversized(totalNeed, candidate.requestedBytes)) {
                holding = slot;
            }
        }
        VideoFrame** taken = fitting != nullptr ? fitting : holding;
        if (taken != nullptr) {
            VideoFrame* found = *taken;
            *taken = found->link;
            found->link = nullptr;
            frame = static_cast<DecodedVideoFrame*>(found);
            freeListBytes -= bufferBytes(*frame);
        }
        if (++poolClock % POOL_SWEEP_INTERVAL == 0) stale = unlinkStaleFrames();
    }
    deleteChain(stale);
    if (frame == nullptr) {
        frame = static_cast<DecodedVideoFrame*>(newFrame(colorFormat));
        if (frame == nullptr) {
            ORV_LOG_CRITICAL_C(LOG_DECODER, "Frame allocation failed: out of memory");
            return nullptr;
        }
    }
    frame->requestedBytes = totalNeed;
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

void DecodedFrameAllocator::setPoolLimit(std::size_t bytes) {
    VideoFrame* evicted = nullptr;
    {
        OrvScopedLock lock(&poolMutex());
        freeListLimit = bytes;
        // Keep, from the most recently released on, what releasing them one
        // by one under the new limit would have kept.
        std::size_t kept = 0;
        VideoFrame** slot = &freeListHead;
        while (*slot != nullptr) {
            VideoFrame* current = *slot;
            if (kept < bytes) {
                kept += bufferBytes(*static_cast<DecodedVideoFrame*>(current));
                slot = &current->link;
                continue;
            }
            *slot = current->link;
            current->link = evicted;
            evicted = current;
        }
        freeListBytes = kept;
    }
    deleteChain(evicted);
}

std::size_t DecodedFrameAllocator::poolLimit() const {
    OrvScopedLock lock(&poolMutex());
    return freeListLimit;
}

std::size_t DecodedFrameAllocator::pooledBytes() const {
    OrvScopedLock lock(&poolMutex());
    return freeListBytes;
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
