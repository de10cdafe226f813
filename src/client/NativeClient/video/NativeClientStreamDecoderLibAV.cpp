#include "client/NativeClient/video/NativeClientStreamDecoderLibAV.h"

#include "client/NativeClient/video/NativeClientAvVideoFrame.h"
#include "client/NativeClient/video/NativeClientLibAVLoader.h"
#include "client/NativeClient/video/NativeClientStreamDecoderLibAVH264.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/system/OrvTime.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace orv {

LibAvConversionStatistic libAvConversionTime;
std::mutex libAvConversionMutex;

namespace {

std::atomic<LibAvRetireClock> retireClock{&getMonotonicTimeMs};

// "%f" of a double: fixed notation, six digits after the point.
std::string fixed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

}  // namespace

void setLibAvRetireClock(LibAvRetireClock clock) {
    retireClock.store(clock != nullptr ? clock : &getMonotonicTimeMs);
}

// ----- RetiredLibAvContexts -----

RetiredLibAvContexts& RetiredLibAvContexts::instance() {
    // Never destroyed: the objects of the last decoders stay reachable until
    // the process ends, and no FFmpeg call runs during static destruction.
    static auto* list = new RetiredLibAvContexts();
    return *list;
}

void RetiredLibAvContexts::freeEntry(Entry& entry) {
    if (entry.packet != nullptr) {
        // The packet pointed at a caller's buffer it never owned.
        entry.packet->data = nullptr;
        entry.packet->size = 0;
        libAv().av_packet_free(&entry.packet);
    }
    if (entry.codecContext != nullptr) libAv().avcodec_free_context(&entry.codecContext);
    if (entry.swsContext != nullptr) {
        libAv().sws_freeContext(entry.swsContext);
        entry.swsContext = nullptr;
    }
}

void RetiredLibAvContexts::retire(AVPacket* packet, AVCodecContext* codecContext, SwsContext* swsContext,
                                  int64_t retireTimeMs) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.insert(entries.begin(), Entry{packet, codecContext, swsContext, retireTimeMs});
    auto kept = entries.begin() + 1;
    for (auto it = entries.begin() + 1; it != entries.end(); ++it) {
        if (it->retireTimeMs + RETIRE_DELAY_MS < retireTimeMs)
            freeEntry(*it);
        else
            *kept++ = *it;
    }
    entries.erase(kept, entries.end());
}

std::vector<int64_t> RetiredLibAvContexts::retireTimes() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int64_t> times;
    for (const Entry& entry : entries) times.push_back(entry.retireTimeMs);
    return times;
}

// ----- StreamDecoderLibAV -----

StreamDecoderLibAV::StreamDecoderLibAV(int32_t width, int32_t height, int32_t outColorFormat,
                                       StreamTypeAndFormat stream, int32_t bits)
    : StreamDecoder(width, height, outColorFormat, stream, bits) {
    name = "LibAv";
    allocPacket();
    std::lock_guard<std::mutex> lock(libAvConversionMutex);
    const int32_t reportCounter = libAvConversionTime.reportCounter;
    libAvConversionTime = LibAvConversionStatistic{};
    libAvConversionTime.reportCounter = reportCounter;
}

StreamDecoderLibAV::~StreamDecoderLibAV() {
    ORV_LOG_DEBUG_C(LOG_DECODER, name + ": Cleaning LibAV data structures");
    const int64_t now = static_cast<int64_t>(retireClock.load()());
    RetiredLibAvContexts::instance().retire(packet, codecContext, swsContext, now);
    packet = nullptr;
    codecContext = nullptr;
    swsContext = nullptr;
}

bool StreamDecoderLibAV::allocPacket() {
    if (packet == nullptr && loadLibAv()) packet = libAv().av_packet_alloc();
    return packet != nullptr;
}

int StreamDecoderLibAV::getAvPixelFormat() const {
    switch (streamColorFormat) {
        case COLOR_FORMAT_YUV420P:
            return AV_PIX_FMT_YUV420P;
        case COLOR_FORMAT_YUV444P:
            return AV_PIX_FMT_YUV444P;
        case COLOR_FORMAT_RGB24:
            // Lossless RGB streams decode to planar G, B, R.
            return AV_PIX_FMT_GBRP;
        default:
            ORV_LOG_CRITICAL_C(LOG_DECODER, name + ": Unsupported color format found '" +
                                                colorFormatName(streamColorFormat) + "'");
            return AV_PIX_FMT_YUV420P;
    }
}

VideoFrame* StreamDecoderLibAV::allocFrame(int32_t colorFormat) {
    return AVFrameAllocator::instance().allocFrame(colorFormat, width, height);
}

void StreamDecoderLibAV::releaseFrame(VideoFrame*& frame) { AVFrameAllocator::instance().releaseFrame(frame); }

bool StreamDecoderLibAV::ensureScaler(int pixelFormat, int32_t pictureWidth, int32_t pictureHeight) {
    if (swsContext != nullptr && scalerPixelFormat == pixelFormat && scalerWidth == pictureWidth &&
        scalerHeight == pictureHeight)
        return true;
    if (!loadLibAv()) return false;
    if (swsContext != nullptr) libAv().sws_freeContext(swsContext);
    swsContext = libAv().sws_getContext(pictureWidth, pictureHeight, static_cast<AVPixelFormat>(pixelFormat),
                                        pictureWidth, pictureHeight, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr,
                                        nullptr, nullptr);
    scalerPixelFormat = pixelFormat;
    scalerWidth = pictureWidth;
    scalerHeight = pictureHeight;
    return swsContext != nullptr;
}

bool StreamDecoderLibAV::prepareConversion() {
    std::lock_guard<std::mutex> lock(conversionMutex);
    return ensureScaler(getAvPixelFormat(), width, height);
}

VideoFrame* StreamDecoderLibAV::convert(const VideoFrame& frame) {
    const AVFrame* source =
        frame.getOwner() == &AVFrameAllocator::instance() ? static_cast<const AvVideoFrame&>(frame).getAvFrame()
                                                          : nullptr;
    if (source == nullptr || source->data[0] == nullptr) {
        ORV_LOG_CRITICAL_C(LOG_DECODER, name + ": Cannot convert a frame without an FFmpeg picture");
        return nullptr;
    }
    const int32_t w = source->width;
    const int32_t h = source->height;
    if (w < 1 || h < 1 || w > MAX_FRAME_DIMENSION || h > MAX_FRAME_DIMENSION) {
        ORV_LOG_CRITICAL_C(LOG_DECODER, name + ": Cannot convert a picture of " + std::to_string(w) + "x" +
                                            std::to_string(h));
        return nullptr;
    }

    std::lock_guard<std::mutex> lock(conversionMutex);
    if (!ensureScaler(source->format, w, h)) {
        ORV_LOG_ERROR_C(LOG_DECODER, name + ": Can't convert pixel format " + std::to_string(source->format) +
                                         " at " + std::to_string(w) + "x" + std::to_string(h) + " to RGB24");
        return nullptr;
    }
    // Rows of 32-byte multiples: straight into a pooled frame, which the
    // canvas takes as it is (no image allocated, no copy at the hand-over).
    // Other widths keep libswscale's aligned rows in an image of their own.
    if ((3 * w) % 32 == 0) {
        VideoFrame* pooled = DecodedFrameAllocator::instance().allocFrame(COLOR_FORMAT_RGB24, w, h);
        if (pooled == nullptr) {
            ORV_LOG_ERROR_C(LOG_DECODER, name + ": No memory for a " + std::to_string(w) + "x" + std::to_string(h) +
                                             " RGB24 picture");
            return nullptr;
        }
        uint8_t* const planes[4] = {pooled->getPlane0(), nullptr, nullptr, nullptr};
        const int lines[4] = {pooled->getLinesize0(), 0, 0, 0};
        const uint64_t t0 = getMonotonicTimeMs();
        libAv().sws_scale(swsContext, source->data, source->linesize, 0, h, planes, lines);
        const uint64_t t1 = getMonotonicTimeMs();
        recordConversionTime(static_cast<double>(t1 - t0));
        return pooled;
    }
    VideoFrame* out = AVFrameAllocator::instance().allocFrame(COLOR_FORMAT_RGB24, w, h);
    if (out == nullptr) return nullptr;
    auto* converted = static_cast<AvVideoFrame*>(out);
    AVFrame* target = converted->getAvFrame();
    target->format = AV_PIX_FMT_RGB24;
    if (libAv().av_image_alloc(target->data, target->linesize, w, h, AV_PIX_FMT_RGB24, 32) < 0) {
        ORV_LOG_ERROR_C(LOG_DECODER, name + ": No memory for a " + std::to_string(w) + "x" + std::to_string(h) +
                                         " RGB24 picture");
        AVFrameAllocator::instance().releaseFrame(out);
        return nullptr;
    }
    converted->setOwnsImage(true);

    const uint64_t t0 = getMonotonicTimeMs();
    libAv().sws_scale(swsContext, source->data, source->linesize, 0, h, target->data, target->linesize);
    const uint64_t t1 = getMonotonicTimeMs();
    recordConversionTime(static_cast<double>(t1 - t0));
    return out;
}

void StreamDecoderLibAV::recordConversionTime(double milliseconds) const {
    std::lock_guard<std::mutex> lock(libAvConversionMutex);
    LibAvConversionStatistic& s = libAvConversionTime;
    if (milliseconds > s.max) s.max = milliseconds;
    if (milliseconds < s.min) s.min = milliseconds;
    const int32_t k = s.count < s.window ? s.count : s.window;
    s.mean = (s.mean * k + milliseconds) / (k + 1);
    s.count = k + 1;
    if (++s.reportCounter < LIBAV_CONVERSION_REPORT_INTERVAL) return;
    s.reportCounter = 0;

    // Building the text hands the extremes over and starts them afresh.
    auto report = [&] {
        std::string text = name + ": avg colorConv " + fixed(s.count < s.window ? -1.0 : s.mean) +
                           ", min/max " + fixed(s.min) + " / " + fixed(s.max);
        s.min = 2147483647.0;
        s.max = 0;
        return text;
    };
    if (selectedTopics(LOG_DECODER) != 0) {
        const std::string text = report();
        if (logLevelAbove(5)) logInfo(topicLead(LOG_DECODER) + text);
    } else if (processLogger() != nullptr && logLevelAbove(7)) {
        logDebug(report());
    }
}

bool StreamDecoderLibAV::registerDecoders() { return StreamDecoderLibAVH264::registerDecoder(); }

}  // namespace orv
