// An H.264 access-unit sequence into the built-in OpenH264 decoder, each
// picture through convert, and the 4-byte pictures through the conversion
// pool to each of its targets.
//
// Input: one option byte (bits 0-1: output format YUV420p, RGB24, RGBA;
// bits 2-3: pool mode), then units, each a 16-bit big-endian length and that
// many bytes (the last one may be cut short). Every input gets a new decoder,
// so a run depends on the input alone.
#include "client/NativeClient/video/NativeClientConversionPool.h"
#include "client/NativeClient/video/NativeClientStreamDecoderOpenH264.h"
#include "common/core/OrvLogger.h"
#include "AccessUnitInput.h"
#include "FuzzLogger.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using fuzz::splitUnits;
using fuzz::ANNOUNCED_WIDTH;
using fuzz::ANNOUNCED_HEIGHT;

// Converts a 4-byte picture to RGB24, YUV 4:4:4 and YUV 4:2:0 through pools
// kept for the whole run (their workers are made once per size).
void convertInPools(const orv::VideoFrame& frame, int32_t mode) {
    static orv::ConversionPool pools[3];
    static const int32_t targets[3] = {orv::COLOR_FORMAT_RGB24, orv::COLOR_FORMAT_YUV444P,
                                       orv::COLOR_FORMAT_YUV420P};
    const uint64_t w = static_cast<uint64_t>(frame.getWidth());
    const uint64_t h = static_cast<uint64_t>(frame.getHeight());
    if (w == 0 || h == 0) return;
    const uint64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    for (int i = 0; i < 3; ++i) {
        const int32_t target = targets[i];
        if (!pools[i].setup(2, mode, 146, target, w, h, w, h)) continue;
        const uint64_t line0 = target == orv::COLOR_FORMAT_RGB24 ? 3 * w : w;
        const uint64_t line12 = target == orv::COLOR_FORMAT_YUV444P ? w : cw;
        const uint64_t rows12 = target == orv::COLOR_FORMAT_YUV444P ? h : ch;
        std::vector<uint8_t> plane0(line0 * h), plane1(line12 * rows12), plane2(line12 * rows12);
        orv::ConversionTaskData task;
        task.sourceWidth = task.targetWidth = w;
        task.sourceHeight = task.targetHeight = h;
        task.sourceData = frame.getPlane0();
        task.sourceLineSize = static_cast<uint64_t>(frame.getLinesize0());
        task.targetPlane0 = plane0.data();
        task.targetLineSize0 = line0;
        task.targetPlane1 = plane1.data();
        task.targetPlane2 = plane2.data();
        task.targetLineSize12 = line12;
        pools[i].runTasks(task);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Decoding errors are expected by the thousand: keep them off the output.
    fuzz::installLogger("none");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const int32_t formats[4] = {orv::COLOR_FORMAT_YUV420P, orv::COLOR_FORMAT_RGB24,
                                       orv::COLOR_FORMAT_RGBA, orv::COLOR_FORMAT_YUV420P};
    static const int32_t modes[4] = {orv::ConversionPool::MODE_INTRINSICS,
                                     orv::ConversionPool::MODE_INTEGER,
                                     orv::ConversionPool::MODE_LIBRARY,
                                     orv::ConversionPool::MODE_INTRINSICS};
    const int32_t outFormat = formats[data[0] & 3];
    const int32_t poolMode = modes[(data[0] >> 2) & 3];
    const std::vector<fuzz::Unit> units = splitUnits(data + 1, size - 1);

    orv::StreamDecoderOpenH264 decoder(ANNOUNCED_WIDTH, ANNOUNCED_HEIGHT, outFormat, {0, 0}, 8);
    if (!decoder.setupEncoder()) return 0;
    fuzz::decodeUnits(decoder, units, outFormat, [poolMode](const orv::VideoFrame& picture) {
        if (picture.getColorFormat() == orv::COLOR_FORMAT_RGBA) convertInPools(picture, poolMode);
    });
    return 0;
}
