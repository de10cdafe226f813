// The decoder targets' input: one option byte, then access units, each a
// 16-bit big-endian length and that many bytes (the last one may be cut
// short), at most MAX_UNITS of them; and a holder that gives a frame back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/NativeClient/video/NativeClientVideoFrame.h"

namespace fuzz {

// The stream size the session would have announced.
constexpr int32_t ANNOUNCED_WIDTH = 64;
constexpr int32_t ANNOUNCED_HEIGHT = 48;
constexpr size_t MAX_UNITS = 64;

struct Unit {
    const uint8_t* data;
    size_t size;
};

inline std::vector<Unit> splitUnits(const uint8_t* data, size_t size) {
    std::vector<Unit> units;
    while (size >= 2 && units.size() < MAX_UNITS) {
        size_t length = (size_t{data[0]} << 8) | data[1];
        data += 2;
        size -= 2;
        if (length > size) length = size;
        units.push_back({data, length});
        data += length;
        size -= length;
    }
    return units;
}

struct FrameHolder {
    orv::VideoFrame* frame = nullptr;
    FrameHolder() = default;
    FrameHolder(const FrameHolder&) = delete;
    FrameHolder& operator=(const FrameHolder&) = delete;
    ~FrameHolder() { orv::VideoFrame::release(frame); }
};

// Decodes each unit into a new frame of the decoder, converts each picture
// with the decoder's own convert, and gives the picture to `onPicture`.
template <typename Decoder, typename OnPicture>
void decodeUnits(Decoder& decoder, const std::vector<Unit>& units, int32_t outFormat, OnPicture onPicture) {
    for (const Unit& unit : units) {
        FrameHolder held;
        held.frame = decoder.allocFrame(outFormat);
        if (held.frame == nullptr) continue;
        if (decoder.decode(unit.data, static_cast<int32_t>(unit.size), held.frame) != orv::DecodeResult::Picture)
            continue;
        FrameHolder converted;
        converted.frame = decoder.convert(*held.frame);
        onPicture(*held.frame);
    }
}

}  // namespace fuzz
