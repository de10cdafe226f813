#pragma once

// H.264 test streams made on the spot with OpenH264's own encoder, and the
// pictures they were made from, for decoder tests and benchmarks.

#include <cstdint>
#include <string>
#include <vector>

namespace orv {
namespace test {

// One YUV 4:2:0 picture with packed planes; chroma (width+1)/2 x (height+1)/2.
struct YuvPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, u, v;

    int chromaWidth() const { return (width + 1) / 2; }
    int chromaHeight() const { return (height + 1) / 2; }
};

// A moving, smooth test pattern (gradients, a bright moving square, text-like
// stripes), different for every index, in studio-swing range.
YuvPicture makeTestPicture(int width, int height, int index);

// A stream: its pictures and one Annex B access unit per picture; the first
// unit carries the parameter sets and an IDR picture.
struct H264TestStream {
    int width = 0;
    int height = 0;
    std::vector<YuvPicture> pictures;
    std::vector<std::vector<uint8_t>> accessUnits;
};

// Encodes frameCount pictures of makeTestPicture at the size (baseline
// profile, one thread, high quality). intraPeriod 0: only the first picture is
// an IDR. sliceCount > 1 splits every picture into that many slices. Throws
// std::runtime_error when the encoder refuses.
H264TestStream makeH264TestStream(int width, int height, int frameCount, int intraPeriod = 0,
                                  int sliceCount = 1);

// Luma PSNR in dB of the top-left width x height area of a decoded plane
// against the picture (99 for identical planes).
double lumaPsnr(const YuvPicture& reference, const uint8_t* plane, int stride, int width,
                int height);
// The same for one chroma plane (0: U, 1: V) over its (w+1)/2 x (h+1)/2 area.
double chromaPsnr(const YuvPicture& reference, int chromaPlane, const uint8_t* plane, int stride,
                  int width, int height);

}  // namespace test
}  // namespace orv
