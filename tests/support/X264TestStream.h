#pragma once

// H.264 test streams of the kinds OpenH264 cannot make (high profile 4:2:0,
// high 4:4:4, lossless RGB), encoded on the spot by the ffmpeg command with
// libx264 / libx264rgb from pictures the test made, and the pictures.

#include <cstdint>
#include <string>
#include <vector>

namespace orv {
namespace test {

enum class X264StreamKind {
    High420,      // high profile, YUV 4:2:0 (width and height must be even)
    High420Full,  // the same in full range: decodes to FFmpeg's YUVJ420P
    High444,      // high 4:4:4 profile, YUV 4:4:4, near lossless
    LosslessRgb,  // libx264rgb at quantiser 0: decodes to the exact G, B, R planes
};

// One picture as three planes: Y, U, V (U and V (w+1)/2 x (h+1)/2 for
// High420, full size otherwise) or, for LosslessRgb, G, B, R.
struct PlanarPicture {
    int width = 0;
    int height = 0;
    int chromaWidth = 0;
    int chromaHeight = 0;
    std::vector<uint8_t> planes[3];

    int planeWidth(int plane) const { return plane == 0 ? width : chromaWidth; }
    int planeHeight(int plane) const { return plane == 0 ? height : chromaHeight; }
};

struct X264TestStream {
    X264StreamKind kind = X264StreamKind::High420;
    int width = 0;
    int height = 0;
    std::vector<PlanarPicture> pictures;
    // One Annex B access unit per picture, each starting with its delimiter;
    // the first carries the parameter sets and an IDR picture.
    std::vector<std::vector<uint8_t>> accessUnits;
};

// Empty when the ffmpeg command with libx264 and libx264rgb can be run,
// otherwise why not (for a test's skip message).
std::string x264Unavailable();

// A moving pattern of the kind at the size, different for every index, with
// detail in every plane.
PlanarPicture makePlanarPicture(X264StreamKind kind, int width, int height, int index);

// Encodes frameCount pictures of makePlanarPicture (no B-frames; threads > 1
// gives that many slices per picture). Throws std::runtime_error when the
// command fails.
X264TestStream makeX264TestStream(X264StreamKind kind, int width, int height, int frameCount,
                                  int threads = 1);

// Splits an Annex B stream before every access unit delimiter.
std::vector<std::vector<uint8_t>> splitAtAccessUnitDelimiters(const std::vector<uint8_t>& stream);

// PSNR in dB of a width x height plane against the reference (99 when equal).
double planePsnr(const uint8_t* reference, int referenceStride, const uint8_t* plane, int stride, int width,
                 int height);

}  // namespace test
}  // namespace orv
