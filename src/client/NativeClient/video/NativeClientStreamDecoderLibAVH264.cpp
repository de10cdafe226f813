#include "client/NativeClient/video/NativeClientStreamDecoderLibAVH264.h"

#include "client/NativeClient/video/NativeClientAvVideoFrame.h"
#include "client/NativeClient/video/NativeClientLibAVLoader.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

#include <string>

namespace orv {

namespace {

const char* const DECODER_NAME = "LibAVH264";

// " <n>, size <length> got <result>" of the decode lines.
std::string unitText(int32_t frameNumber, int32_t length, int result) {
    return std::to_string(frameNumber) + ", size " + std::to_string(length) + " got " + std::to_string(result);
}

}  // namespace

AVPixelFormat StreamDecoderLibAVH264::pictureFormatWithinLimits(AVCodecContext* context,
                                                                const AVPixelFormat* offered) {
    // Asked once a parameter set gives the picture size, before FFmpeg
    // allocates for it: a size no frame of the client can hold is refused
    // here, so a few bytes of stream cannot make FFmpeg take gigabytes.
    if (context == nullptr || offered == nullptr || context->coded_width <= 0 || context->coded_height <= 0 ||
        context->coded_width > MAX_FRAME_DIMENSION || context->coded_height > MAX_FRAME_DIMENSION)
        return AV_PIX_FMT_NONE;
    // The software format comes last, after any hardware ones, as FFmpeg's
    // own default choice takes it.
    AVPixelFormat chosen = AV_PIX_FMT_NONE;
    for (const AVPixelFormat* format = offered; *format != AV_PIX_FMT_NONE; ++format) chosen = *format;
    return chosen;
}

StreamDecoderLibAVH264::StreamDecoderLibAVH264(int32_t width, int32_t height, int32_t outColorFormat,
                                               StreamTypeAndFormat stream, int32_t bits)
    : StreamDecoderLibAV(width, height, outColorFormat, stream, bits) {
    name = DECODER_NAME;
}

bool StreamDecoderLibAVH264::setupEncoder() {
    ORV_LOG_DEBUG_C(LOG_DECODER, "LibAVH264: In setupEncoder");
    if (codecContext != nullptr) return true;
    if (!loadLibAv()) {
        logWarning("LibAVH264: FFmpeg's libraries are not loaded");
        return false;
    }
    if (!allocPacket()) {
        logError("LibAVH264: Could not allocate a packet");
        return false;
    }
    codec = libAv().avcodec_find_decoder_by_name("h264");
    if (codec == nullptr) {
        logWarning("LibAVH264: Can't find decoder 'h264'");
        return false;
    }
    AVCodecContext* context = libAv().avcodec_alloc_context3(codec);
    if (context == nullptr) {
        logError("LibAVH264: Could not allocate video codec context");
        return false;
    }
    // FFmpeg reads these only while opening.
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context->get_format = &pictureFormatWithinLimits;
    context->thread_type = FF_THREAD_SLICE;
    if (threadCount > 0) context->thread_count = threadCount;
    if (libAv().avcodec_open2(context, codec, nullptr) < 0) {
        libAv().avcodec_free_context(&context);
        logWarning("LibAVH264: Could not open 'h264' codec");
        return false;
    }
    codecContext = context;
    return true;
}

DecodeResult StreamDecoderLibAVH264::decode(const uint8_t* data, int32_t length, VideoFrame*& frame) {
    if (data == nullptr || length <= 0) {
        releaseFrame(frame);
        return DecodeResult::Error;
    }
    if (codecContext == nullptr || packet == nullptr) {
        logCritical(name + ": Decoder not initialized");
        releaseFrame(frame);
        return DecodeResult::Error;
    }
    AVFrame* picture = frame != nullptr && frame->getOwner() == &AVFrameAllocator::instance()
                           ? static_cast<AvVideoFrame*>(frame)->getAvFrame()
                           : nullptr;
    if (picture == nullptr) {
        ORV_LOG_DEBUG_C(LOG_DECODER, name + ": No FFmpeg frame to decode into");
        VideoFrame::release(frame);
        return DecodeResult::Error;
    }

    const int32_t frameNumber = decodedFrameCount.load();
    // FFmpeg copies bytes it is not given a reference to, so the packet may
    // point at the caller's buffer for the one call.
    packet->data = const_cast<uint8_t*>(data);
    packet->size = length;
    int result = libAv().avcodec_send_packet(codecContext, packet);
    packet->data = nullptr;
    packet->size = 0;
    if (result < 0) {
        ORV_LOG_DEBUG_C(LOG_DECODER, "Error sending a packet to decoder while decoding frame " +
                                         unitText(frameNumber, length, result));
        releaseFrame(frame);
        return DecodeResult::Error;
    }
    result = libAv().avcodec_receive_frame(codecContext, picture);
    if (result == AVERROR(EAGAIN)) {
        ORV_LOG_DEBUG_C(LOG_DECODER, "Error receiving frame from decoder while decoding frame " +
                                         unitText(frameNumber, length, result));
        releaseFrame(frame);
        return DecodeResult::NoPicture;
    }
    if (result == AVERROR_EOF) {
        ORV_LOG_DEBUG_C(LOG_DECODER, "Error receiving frame from decoder while decoding frame " +
                                         unitText(frameNumber, length, result));
        releaseFrame(frame);
        return DecodeResult::Error;
    }
    if (result < 0) {
        ORV_LOG_DEBUG_C(LOG_DECODER, "Error during decoding frame " + unitText(frameNumber, length, result));
        releaseFrame(frame);
        return DecodeResult::Error;
    }
    decodedFrameCount.fetch_add(1);
    if (outColorFormat != COLOR_FORMAT_RGB24) return DecodeResult::Picture;

    VideoFrame* converted = convert(*frame);
    releaseFrame(frame);
    if (converted == nullptr) {
        ORV_LOG_ERROR_C(LOG_DECODER, "Can't setup conversion");
        return DecodeResult::Error;
    }
    frame = converted;
    return DecodeResult::Picture;
}

bool StreamDecoderLibAVH264::isAvailable() {
    return loadLibAv() && libAv().avcodec_find_decoder_by_name("h264") != nullptr;
}

bool StreamDecoderLibAVH264::registerDecoder() {
    ORV_LOG_DEBUG_C(LOG_DECODER, std::string("Registering ") + DECODER_NAME);
    if (!isAvailable()) {
        ORV_LOG_DEBUG_C(LOG_DECODER, std::string("Decoder '") + DECODER_NAME + "' not available");
        configuredPriority(DECODER_NAME, -2);
        return false;
    }
    const int32_t p = configuredPriority(DECODER_NAME, 5);
    if (p == -1) return false;
    const int32_t last = (p > 1 ? p : 1) - 1;
    const struct {
        int32_t streamType, streamColorFormat, outColorFormat;
        bool native;
        int32_t priority;
    } rows[] = {
        {0, COLOR_FORMAT_YUV420P, COLOR_FORMAT_YUV420P, true, p},   // H264_BASELINE
        {2, COLOR_FORMAT_YUV420P, COLOR_FORMAT_YUV420P, true, p},   // H264_MAIN
        {3, COLOR_FORMAT_YUV420P, COLOR_FORMAT_YUV420P, true, p},   // H264_HIGH
        {9, COLOR_FORMAT_RGB24, COLOR_FORMAT_GBRP, true, p},        // H264_LOSSLESS_RGB
        {6, COLOR_FORMAT_YUV444P, COLOR_FORMAT_YUV444P, true, p},   // H264_HIGH_YUV444
        {0, COLOR_FORMAT_YUV420P, COLOR_FORMAT_RGB24, false, p},
        {2, COLOR_FORMAT_YUV420P, COLOR_FORMAT_RGB24, false, p},
        {3, COLOR_FORMAT_YUV420P, COLOR_FORMAT_RGB24, false, p},
        {6, COLOR_FORMAT_YUV444P, COLOR_FORMAT_RGB24, false, p},
        {6, COLOR_FORMAT_YUV444P, COLOR_FORMAT_RGB24, false, p},
        {6, COLOR_FORMAT_YUV444P, COLOR_FORMAT_RGB24, false, last},
    };
    for (const auto& row : rows) {
        DecoderRegistryEntry entry;
        entry.decoderName = DECODER_NAME;
        entry.spec = EncodingSpec{row.streamType, row.streamColorFormat, 8};
        entry.outColorFormat = row.outColorFormat;
        entry.nativeColor = row.native;
        entry.externalConversion = true;
        entry.priority = row.priority;
        decoderRegistry.push_back(entry);
    }
    ORV_LOG_DEBUG_C(LOG_DECODER, std::string("Registered ") + DECODER_NAME + " successfully");
    return true;
}

}  // namespace orv
