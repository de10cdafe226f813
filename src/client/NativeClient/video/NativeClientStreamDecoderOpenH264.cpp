#include "client/NativeClient/video/NativeClientStreamDecoderOpenH264.h"

#include "client/NativeClient/video/NativeClientYuvConvert.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

#include <wels/codec_api.h>

#include <algorithm>
#include <cstring>

namespace orv {

const std::string openH264LibraryFile = "openh264.so";

namespace {

const char* const DECODER_NAME = "OpenH264";

// States after which the unit's output cannot be trusted: counted as decode
// failures so that the decoder thread asks the server to resynchronise.
constexpr int FAILURE_STATES = dsRefLost | dsBitstreamError | dsNoParamSets | dsInvalidArgument |
                               dsInitialOptExpected | dsOutOfMemory | dsDstBufNeedExpan;

int32_t chromaWidth(int32_t width) { return (width + 1) / 2; }
int32_t chromaHeight(int32_t height) { return (height + 1) / 2; }

bool sizeInLimits(int32_t width, int32_t height) {
    return width >= 1 && height >= 1 && width <= MAX_FRAME_DIMENSION && height <= MAX_FRAME_DIMENSION;
}

void copyPlane(uint8_t* destination, std::size_t destinationStride, const uint8_t* source,
               std::size_t sourceStride, std::size_t rowBytes, std::size_t rows) {
    for (std::size_t row = 0; row < rows; ++row)
        std::memcpy(destination + row * destinationStride, source + row * sourceStride, rowBytes);
}

// The RGB24 frame, of the source's size, that a conversion of the source
// fills; null, with a critical line, when the source cannot be converted or
// no frame is to be had.
VideoFrame* rgb24FrameFor(const VideoFrame& source, bool convertible) {
    const int32_t w = source.getWidth();
    const int32_t h = source.getHeight();
    if (!convertible) {
        ORV_LOG_CRITICAL_C(LOG_DECODER, std::string(DECODER_NAME) + ": Cannot convert a " +
                                            colorFormatName(source.getColorFormat()) + " frame " +
                                            std::to_string(w) + "x" + std::to_string(h));
        return nullptr;
    }
    return DecodedFrameAllocator::instance().allocFrame(COLOR_FORMAT_RGB24, w, h);
}

uint8_t clampToByte(double value) {
    if (value <= 0.0) return 0;
    if (value >= 255.0) return 255;
    return static_cast<uint8_t>(value);
}

}  // namespace

StreamDecoderOpenH264::StreamDecoderOpenH264(int32_t width, int32_t height, int32_t outColorFormat,
                                             StreamTypeAndFormat stream, int32_t bits)
    : StreamDecoder(width, height, outColorFormat, stream, bits) {
    name = DECODER_NAME;
}

StreamDecoderOpenH264::~StreamDecoderOpenH264() {
    ORV_LOG_TRACE_C(LOG_DECODER, std::string(DECODER_NAME) + ": Cleaning data structures");
    if (decoderHandle != nullptr) {
        decoderHandle->Uninitialize();
        WelsDestroyDecoder(decoderHandle);
        decoderHandle = nullptr;
    }
}

bool StreamDecoderOpenH264::setupEncoder() {
    SDecodingParam param;
    std::memset(&param, 0, sizeof param);
    param.pFileNameRestructed = nullptr;
    param.uiCpuLoad = 0;
    param.uiTargetDqLayer = 255;
    param.eEcActiveIdc = ERROR_CON_SLICE_COPY;
    param.bParseOnly = false;
    param.sVideoProperty.size = sizeof param.sVideoProperty;
    param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_SVC;

    ISVCDecoder* handle = nullptr;
    if (WelsCreateDecoder(&handle) != 0 || handle == nullptr) {
        ORV_LOG_CRITICAL_C(LOG_DECODER, std::string(DECODER_NAME) + ": Create Decoder failed.");
        return false;
    }
    if (handle->Initialize(&param) != 0) {
        ORV_LOG_CRITICAL_C(LOG_DECODER, std::string(DECODER_NAME) + ": Decoder initialization failed.");
        WelsDestroyDecoder(handle);
        return false;
    }
    decoderHandle = handle;
    ORV_LOG_DEBUG_C(LOG_DECODER, std::string(DECODER_NAME) + ": Decoder initialization done.");
    return true;
}

DecodeResult StreamDecoderOpenH264::decode(const uint8_t* data, int32_t length, VideoFrame*& frame) {
    if (decoderHandle == nullptr) {
        logCritical(getLibraryName() + ": Decoder not initialized");
        VideoFrame::release(frame);
        return DecodeResult::Error;
    }
    if (data == nullptr || length <= 0 || frame == nullptr) {
        ORV_LOG_DEBUG_C(LOG_DECODER, std::string(DECODER_NAME) + ": Empty access unit or no frame");
        VideoFrame::release(frame);
        return DecodeResult::Error;
    }

    SBufferInfo info;
    std::memset(&info, 0, sizeof info);
    uint8_t* picture[3] = {nullptr, nullptr, nullptr};
    const DECODING_STATE state = decoderHandle->DecodeFrameNoDelay(data, length, picture, &info);

    if ((state & FAILURE_STATES) != 0) {
        ORV_LOG_DEBUG_C(LOG_DECODER, std::string(DECODER_NAME) + ": Decode returned: " +
                                         std::to_string(static_cast<int>(state)) +
                                         ", buffer status: " + std::to_string(info.iBufferStatus));
        VideoFrame::release(frame);
        return DecodeResult::Error;
    }
    if (info.iBufferStatus == 0) {
        if (decodedFrameCount.load() >= 1) {
            ORV_LOG_DEBUG_C(LOG_DECODER, "Buffer status: " + std::to_string(info.iBufferStatus));
            ORV_LOG_DEBUG_C(LOG_DECODER, "Decode returned: " + std::to_string(static_cast<int>(state)));
        }
        VideoFrame::release(frame);
        return DecodeResult::NoPicture;
    }

    const int32_t pictureWidth = info.UsrData.sSystemBuffer.iWidth;
    const int32_t pictureHeight = info.UsrData.sSystemBuffer.iHeight;
    const int32_t lumaStride = info.UsrData.sSystemBuffer.iStride[0];
    const int32_t chromaStride = info.UsrData.sSystemBuffer.iStride[1];
    if (!sizeInLimits(pictureWidth, pictureHeight) || picture[0] == nullptr ||
        picture[1] == nullptr || picture[2] == nullptr || lumaStride < pictureWidth ||
        chromaStride < chromaWidth(pictureWidth)) {
        ORV_LOG_CRITICAL_C(LOG_DECODER, std::string(DECODER_NAME) + ": Picture " +
                                            std::to_string(pictureWidth) + "x" +
                                            std::to_string(pictureHeight) + " out of limits");
        VideoFrame::release(frame);
        return DecodeResult::Error;
    }

    // Only frames of the pooled allocator can be re-sized here.
    if (frame->getOwner() != &DecodedFrameAllocator::instance()) {
        ORV_LOG_CRITICAL_C(LOG_DECODER, std::string(DECODER_NAME) + ": Frame of a foreign allocator");
        VideoFrame::release(frame);
        return DecodeResult::Error;
    }
    auto* target = static_cast<DecodedVideoFrame*>(frame);
    const int32_t format = (outColorFormat == COLOR_FORMAT_RGB24 || outColorFormat == COLOR_FORMAT_RGBA)
                               ? outColorFormat
                               : COLOR_FORMAT_YUV420P;
    if (!target->resize(format, pictureWidth, pictureHeight)) {
        ORV_LOG_CRITICAL_C(LOG_DECODER, std::string(DECODER_NAME) + ": No memory for a " +
                                            std::to_string(pictureWidth) + "x" +
                                            std::to_string(pictureHeight) + " frame");
        VideoFrame::release(frame);
        return DecodeResult::Error;
    }
    decodedFrameCount.fetch_add(1);

    const std::size_t w = static_cast<std::size_t>(pictureWidth);
    const std::size_t h = static_cast<std::size_t>(pictureHeight);
    if (format == COLOR_FORMAT_RGBA) {
        convertYuv420pToRgba(picture[0], picture[1], picture[2], static_cast<uint32_t>(lumaStride),
                      static_cast<uint32_t>(chromaStride), pictureWidth, pictureHeight,
                      target->getPlane0(), static_cast<uint32_t>(target->getLinesize0() / 4));
    } else if (format == COLOR_FORMAT_RGB24) {
        convertYuv420pToRgb24(picture[0], picture[1], picture[2], static_cast<uint32_t>(lumaStride),
                       static_cast<uint32_t>(chromaStride), pictureWidth, pictureHeight,
                       target->getPlane0());
    } else {
        const std::size_t cw = static_cast<std::size_t>(chromaWidth(pictureWidth));
        const std::size_t ch = static_cast<std::size_t>(chromaHeight(pictureHeight));
        copyPlane(target->getPlane0(), w, picture[0], static_cast<std::size_t>(lumaStride), w, h);
        copyPlane(target->getPlane1(), cw, picture[1], static_cast<std::size_t>(chromaStride), cw, ch);
        copyPlane(target->getPlane2(), cw, picture[2], static_cast<std::size_t>(chromaStride), cw, ch);
    }
    return DecodeResult::Picture;
}

VideoFrame* StreamDecoderOpenH264::convert(const VideoFrame& frame) { return yuv420pFrameToRgb24(frame); }

VideoFrame* StreamDecoderOpenH264::yuv420pFrameToRgb24(const VideoFrame& frame) {
    const int32_t w = frame.getWidth();
    const int32_t h = frame.getHeight();
    const bool convertible =
        frame.getColorFormat() == COLOR_FORMAT_YUV420P && sizeInLimits(w, h) &&
        frame.getPlane0() != nullptr && frame.getPlane1() != nullptr && frame.getPlane2() != nullptr &&
        frame.getPlaneFactor1() == 2 && frame.getPlaneFactor2() == 2 && frame.getLinesize0() >= w &&
        frame.getLinesize1() >= chromaWidth(w) && frame.getLinesize1() == frame.getLinesize2();
    VideoFrame* out = rgb24FrameFor(frame, convertible);
    if (out == nullptr) return nullptr;
    convertYuv420pToRgb24(frame.getPlane0(), frame.getPlane1(), frame.getPlane2(),
                   static_cast<uint32_t>(frame.getLinesize0()), static_cast<uint32_t>(frame.getLinesize1()),
                   w, h, out->getPlane0());
    return out;
}

VideoFrame* StreamDecoderOpenH264::nv12FrameToRgb24(const VideoFrame& frame) {
    const int32_t w = frame.getWidth();
    const int32_t h = frame.getHeight();
    const bool convertible = frame.getColorFormat() == COLOR_FORMAT_NV12 && sizeInLimits(w, h) &&
                             frame.getPlane0() != nullptr && frame.getPlane1() != nullptr &&
                             frame.getLinesize0() >= w && frame.getLinesize1() >= 2 * chromaWidth(w);
    VideoFrame* out = rgb24FrameFor(frame, convertible);
    if (out == nullptr) return nullptr;
    const std::size_t lumaStride = static_cast<std::size_t>(frame.getLinesize0());
    const std::size_t chromaStride = static_cast<std::size_t>(frame.getLinesize1());
    uint8_t* rgb = out->getPlane0();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* luma = frame.getPlane0() + static_cast<std::size_t>(y) * lumaStride;
        const uint8_t* chroma = frame.getPlane1() + static_cast<std::size_t>(y / 2) * chromaStride;
        uint8_t* row = rgb + static_cast<std::size_t>(y) * 3 * static_cast<std::size_t>(w);
        for (int32_t x = 0; x < w; ++x) {
            const double c = 1.164 * (luma[x] - 16);
            const double u = chroma[(x / 2) * 2] - 128;
            const double v = chroma[(x / 2) * 2 + 1] - 128;
            row[3 * x] = clampToByte(c + 1.596 * v);
            row[3 * x + 1] = clampToByte(c - 0.813 * v - 0.391 * u);
            row[3 * x + 2] = clampToByte(c + 2.018 * u);
        }
    }
    return out;
}

bool StreamDecoderOpenH264::registerDecoder() {
    ORV_LOG_DEBUG_C(LOG_DECODER, std::string("Registering ") + DECODER_NAME);
    const int32_t priority = configuredPriority(DECODER_NAME, 3);
    if (priority == -1) return false;
    const int32_t streamTypes[3] = {0, 2, 3};  // H264_BASELINE, H264_MAIN, H264_HIGH
    for (int32_t outFormat : {COLOR_FORMAT_YUV420P, COLOR_FORMAT_RGB24}) {
        for (int32_t streamType : streamTypes) {
            DecoderRegistryEntry entry;
            entry.decoderName = DECODER_NAME;
            entry.spec = EncodingSpec{streamType, COLOR_FORMAT_YUV420P, 8};
            entry.outColorFormat = outFormat;
            entry.nativeColor = outFormat == COLOR_FORMAT_YUV420P;
            entry.externalConversion = true;
            entry.priority = priority;
            decoderRegistry.push_back(entry);
        }
    }
    return true;
}

}  // namespace orv
