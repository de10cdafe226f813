#include "client/NativeClient/video/NativeClientLibAVConversionTaskThread.h"

#include <string>

#include "client/NativeClient/video/NativeClientLibAVLoader.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

namespace orv {

OrvLibAVConversionTaskThread::OrvLibAVConversionTaskThread(Poco::Mutex* poolMutex, int* outstanding,
                                                           Poco::Condition* poolCondition,
                                                           int32_t sourceFormat, int32_t targetFormat)
    : OrvConversionTaskThread(poolMutex, outstanding, poolCondition, nullptr, sourceFormat, targetFormat) {}

OrvLibAVConversionTaskThread::~OrvLibAVConversionTaskThread() {
    // The worker must be gone before its context is.
    if (wasStarted()) stopTasks();
    if (context_ != nullptr) libAv().sws_freeContext(context_);
}

void OrvLibAVConversionTaskThread::runTask() {
    AVPixelFormat targetPixelFormat;
    switch (targetFormat_) {
        case 0: targetPixelFormat = AV_PIX_FMT_YUV420P; break;
        case 6: targetPixelFormat = AV_PIX_FMT_YUV444P; break;
        case 125: targetPixelFormat = AV_PIX_FMT_RGB24; break;
        default:
            ORV_LOG_ERROR_C(LOG_DECODER, "Undefined output format found: " + std::to_string(targetFormat_));
            return;
    }
    if (!isSwscaleLoaded()) return;
    const ConversionTaskData& t = task_;
    if (t.sourceEndRow <= t.sourceFirstRow || t.targetEndRow <= t.targetFirstRow) return;
    const uint64_t sourceRows = t.sourceEndRow - t.sourceFirstRow;
    const uint64_t targetRows = t.targetEndRow - t.targetFirstRow;

    const LibAvFunctions& av = libAv();
    if (context_ != nullptr &&
        (contextSourceWidth_ != t.sourceWidth || contextSourceRows_ != sourceRows ||
         contextTargetWidth_ != t.targetWidth || contextTargetRows_ != targetRows)) {
        // A context scales one fixed size; another band size needs its own.
        av.sws_freeContext(context_);
        context_ = nullptr;
    }
    if (context_ == nullptr) {
        context_ = av.sws_getContext(static_cast<int>(t.sourceWidth), static_cast<int>(sourceRows),
                                     AV_PIX_FMT_BGRA, static_cast<int>(t.targetWidth),
                                     static_cast<int>(targetRows), targetPixelFormat, SWS_FAST_BILINEAR,
                                     nullptr, nullptr, nullptr);
        if (context_ == nullptr) {
            ORV_LOG_ERROR_C(LOG_DECODER, "Can't create conversion context: " + std::to_string(sourceRows) +
                                             " rows, " + std::to_string(t.sourceWidth) + " src width, " +
                                             std::to_string(t.targetWidth) + " dst width");
            return;
        }
        contextSourceWidth_ = t.sourceWidth;
        contextSourceRows_ = sourceRows;
        contextTargetWidth_ = t.targetWidth;
        contextTargetRows_ = targetRows;
    }

    const uint8_t* const source[4] = {t.sourceData + t.sourceFirstRow * t.sourceLineSize, nullptr, nullptr,
                                      nullptr};
    const int sourceStride[4] = {static_cast<int>(t.sourceLineSize), 0, 0, 0};
    uint8_t* target[4] = {t.targetPlane0 + t.targetFirstRow * t.targetLineSize0, nullptr, nullptr, nullptr};
    int targetStride[4] = {static_cast<int>(t.targetLineSize0), 0, 0, 0};
    if (targetPixelFormat != AV_PIX_FMT_RGB24) {
        // Chroma rows of 4:2:0 are half as many; the band starts on an even row.
        const uint64_t chromaRow = targetPixelFormat == AV_PIX_FMT_YUV420P ? t.targetFirstRow / 2 : t.targetFirstRow;
        target[1] = t.targetPlane1 + chromaRow * t.targetLineSize12;
        target[2] = t.targetPlane2 + chromaRow * t.targetLineSize12;
        targetStride[1] = targetStride[2] = static_cast<int>(t.targetLineSize12);
    }
    av.sws_scale(context_, source, sourceStride, 0, static_cast<int>(sourceRows), target, targetStride);
}

}  // namespace orv
