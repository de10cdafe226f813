// An H.264 access-unit sequence into the FFmpeg decoder (the libraries loaded
// at run time), each picture through convert.
//
// Input: one option byte (bit 0: output format YUV420p or RGB24; bits 1-2:
// the stream kind, baseline 4:2:0, high 4:2:0, high 4:4:4 or lossless RGB),
// then units, each a 16-bit big-endian length and that many bytes (the last
// one may be cut short). Every input gets a new decoder, so a run depends on
// the input alone.
#include "client/NativeClient/video/NativeClientLibAVLoader.h"
#include "client/NativeClient/video/NativeClientStreamDecoderLibAVH264.h"
#include "common/core/OrvLogger.h"
#include "AccessUnitInput.h"
#include "FuzzLogger.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace {

using fuzz::splitUnits;
using fuzz::ANNOUNCED_WIDTH;
using fuzz::ANNOUNCED_HEIGHT;

// Each destroyed decoder's FFmpeg objects are held back for two seconds; a
// clock that jumps ahead frees the previous input's objects at once, so
// thousands of inputs a second do not pile them up.
uint64_t jumpingClock() {
    static uint64_t now = 0;
    now += 10000;
    return now;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Decoding errors are expected by the thousand: keep them off the output.
    fuzz::installLogger("none");
    if (!orv::loadLibAv() || !orv::StreamDecoderLibAVH264::isAvailable()) {
        std::fprintf(stderr, "FFmpeg's libraries or its h264 decoder cannot be loaded\n");
        std::exit(1);
    }
    orv::setLibAvRetireClock(&jumpingClock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const orv::StreamTypeAndFormat kinds[4] = {{0, orv::COLOR_FORMAT_YUV420P},
                                                      {3, orv::COLOR_FORMAT_YUV420P},
                                                      {6, orv::COLOR_FORMAT_YUV444P},
                                                      {9, orv::COLOR_FORMAT_RGB24}};
    const int32_t outFormat = (data[0] & 1) ? orv::COLOR_FORMAT_RGB24 : orv::COLOR_FORMAT_YUV420P;
    const orv::StreamTypeAndFormat kind = kinds[(data[0] >> 1) & 3];
    const std::vector<fuzz::Unit> units = splitUnits(data + 1, size - 1);

    orv::StreamDecoderLibAVH264 decoder(ANNOUNCED_WIDTH, ANNOUNCED_HEIGHT, outFormat, kind, 8);
    // One thread: the same input takes the same path every time.
    decoder.setThreadCount(1);
    if (!decoder.setupEncoder()) return 0;
    fuzz::decodeUnits(decoder, units, outFormat, [](const orv::VideoFrame&) {});
    return 0;
}
