#pragma once

// Software colour converters: plain functions over caller-owned memory, with
// no state, no locks and no error reporting.
//
// All arithmetic is BT.601 with studio-swing YCbCr (luma 16..235, chroma
// 16..240 around 128) and full-range 8-bit RGB.
//
// YUV to RGB (picture kernels, and the reverse band converter) in 6-bit fixed
// point, per pixel with Y, U, V taken as signed values:
//   Y' = 74 (Y - 16), U' = U - 128, V' = V - 128
//   R = clamp((Y' + 102 V') >> 6)
//   G = clamp((Y' - 52 V' - 25 U') >> 6)
//   B = clamp((Y' + 129 U') >> 6)
// ">> 6" is one arithmetic shift of the exact sum (no rounding term), clamp
// limits to 0..255. Studio white (235, 128, 128) thus gives 253, not 255.
//
// Pixel (x, y) of a YUV 4:2:0 picture takes its chroma from column x/2 of
// chroma row y/2 (no interpolation). Every pixel of every size from 1 x 1 up
// is converted; nothing outside the rows and columns of the picture is read or
// written.
//
// Band converters turn rows firstRow .. endRow - 1 of a picture of 4-byte
// pixels into RGB24 or YUV planes. The 4-byte source is in the order blue,
// green, red, x (colour format "BGRA"); the fourth byte is ignored.
//
// Threading: every function here is reentrant; calls on disjoint buffers (or
// disjoint bands of one picture whose 4:2:0 bands start at even rows) may run
// at the same time. Only initYuvCoefficientTables touches process-wide data.

#include <cstdint>

namespace orv {

// ---------------------------------------------------------------------------
// Picture kernels (YUV420p to packed RGB)
//
// On processors with AVX2, an output of 16 MiB or more (a 4K picture) is
// written with non-temporal stores, past the caches it would not fit anyway;
// the kernel completes them (store fence) before it returns.

// YUV420p to RGB24: 3 bytes a pixel in the order R, G, B, rows without gaps
// (row y starts at y * 3 * width). dst holds 3 * width * height bytes.
// lumaLineSize and chromaLineSize are the row strides of Y and of U and V; the
// chroma planes hold (height + 1) / 2 rows of (width + 1) / 2 samples.
// A width or height of 0 or less writes nothing.
void convertYuv420pToRgb24(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                           uint32_t lumaLineSize, uint32_t chromaLineSize,
                           int32_t width, int32_t height, uint8_t* dst);

// YUV420p to RGBA: 4 bytes a pixel in the order R, G, B, 0 (the fourth byte is
// 0, not 255); row y starts at y * dstLineSizePixels * 4 bytes. Only the width
// pixels of each row are written.
void convertYuv420pToRgba(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                          uint32_t lumaLineSize, uint32_t chromaLineSize,
                          int32_t width, int32_t height, uint8_t* dst,
                          uint32_t dstLineSizePixels);

// ---------------------------------------------------------------------------
// Band converters (4-byte BGRA pixels to RGB24 or YUV planes)
//
// Common parameters, in this order:
//   width           pixels a row
//   height          picture height (not read)
//   packed          the 4-byte source picture
//   packedLineSize  bytes from one source row to the next
//   plane0          the RGB24 destination, or the Y plane
//   plane0LineSize  its row stride in bytes
//   plane1, plane2  the U and V planes (not read by convertBandToRgb24)
//   chromaLineSize  row stride of planes 1 and 2
//   firstRow        first picture row of the band
//   endRow          the row after the band
// A band touches picture rows firstRow .. endRow - 1 only and, for the 4:2:0
// converters, chroma rows firstRow/2 .. (endRow - 1)/2 only; firstRow is even
// for those. A width of 0 or firstRow >= endRow writes nothing.

using BandConverter = void (*)(uint64_t width, uint64_t height, const uint8_t* packed,
                               uint64_t packedLineSize, uint8_t* plane0,
                               uint64_t plane0LineSize, uint8_t* plane1, uint8_t* plane2,
                               uint64_t chromaLineSize, uint64_t firstRow, uint64_t endRow);

// RGB24 in plane0: destination byte k is source byte 2 - k, so B, G, R, x
// becomes R, G, B. Both pictures have no gaps between rows (packed rows
// 4 * width, RGB24 rows 3 * width bytes); the line sizes locate the band's
// first row. Any width.
void convertBandToRgb24(uint64_t width, uint64_t height, const uint8_t* packed,
                        uint64_t packedLineSize, uint8_t* plane0, uint64_t plane0LineSize,
                        uint8_t* plane1, uint8_t* plane2, uint64_t chromaLineSize,
                        uint64_t firstRow, uint64_t endRow);

// YUV 4:4:4 planar, 15-bit fixed point with rounding term 4096 and an
// arithmetic shift by 15:
//   Y = ((8414 R + 16519 G + 3208 B + 4096) >> 15) + 16
//   U = ((-4857 R - 9535 G + 14392 B + 4096) >> 15) + 128
//   V = ((14392 R - 12052 G - 2341 B + 4096) >> 15) + 128
// Each row advances by its own line size (packedLineSize, plane0LineSize,
// chromaLineSize for U and V). Any width.
void convertBandToYuv444p(uint64_t width, uint64_t height, const uint8_t* packed,
                          uint64_t packedLineSize, uint8_t* plane0, uint64_t plane0LineSize,
                          uint8_t* plane1, uint8_t* plane2, uint64_t chromaLineSize,
                          uint64_t firstRow, uint64_t endRow);

// YUV 4:2:0 planar, one 2 x 2 block at a time: Y of each pixel as in
// convertBandToYuv444p; U and V from the block's per-channel means
// (sum >> 2). Rows have no gaps (packed 4 * width, Y width, chroma
// (width + 1) / 2 bytes apart); the band starts at firstRow * packedLineSize,
// firstRow * plane0LineSize and firstRow / 2 * chromaLineSize. An odd last
// column or row of the band stands in for its missing neighbour, so every
// pixel and every chroma sample is written.
void convertBandToYuv420p(uint64_t width, uint64_t height, const uint8_t* packed,
                          uint64_t packedLineSize, uint8_t* plane0, uint64_t plane0LineSize,
                          uint8_t* plane1, uint8_t* plane2, uint64_t chromaLineSize,
                          uint64_t firstRow, uint64_t endRow);

// YUV 4:2:0 planar, 16 pixels of two rows a step in 16-bit lanes, 6-bit
// weights from bt601Coefficient with every product shifted on its own:
//   Y = (16 R >> 6) + (32 G >> 6) + (6 B >> 6) + 16
//   U = 128 - (9 r >> 6) - (19 g >> 6) + (28 b >> 6)
//   V = 128 + (28 r >> 6) - (24 g >> 6) - (5 b >> 6)
// with r, g, b the 2 x 2 block means; U and V clamped to 0..255. Source and Y
// rows advance by their line sizes; U and V are continuous rows of
// (width + 1) / 2 bytes starting at firstRow / 2 * chromaLineSize. Columns
// beyond the last whole 16-pixel block and an odd last row are converted with
// the same arithmetic, the edge pixel standing in for its missing neighbour.
void convertBandToYuv420pSimd(uint64_t width, uint64_t height, const uint8_t* packed,
                              uint64_t packedLineSize, uint8_t* plane0,
                              uint64_t plane0LineSize, uint8_t* plane1, uint8_t* plane2,
                              uint64_t chromaLineSize, uint64_t firstRow, uint64_t endRow);

// The fixed-point BT.601 coefficient c * 2^bits + 0.5 (double precision,
// truncated toward zero), with c by index: 0.257, 0.504, 0.098 (into Y),
// 0.148, 0.291, 0.439 (into U), 0.439, 0.368, 0.071 (into V); 0 for an index
// above 8.
int32_t bt601Coefficient(uint32_t index, int32_t bits);

// ---------------------------------------------------------------------------
// Further converters, offered beside the ones the client calls

// The reverse direction over the band parameters: the YUV 4:2:0 planes
// (plane0, plane1, plane2 with plane0LineSize and chromaLineSize) are the
// source, the 4-byte picture (packed, packedLineSize) the destination, written
// in the order B, G, R, 0 with the arithmetic of the picture kernels. The
// band's chroma starts at chroma row firstRow / 2.
void convertYuv420pBandToBgra(uint64_t width, uint64_t height, uint8_t* packed,
                              uint64_t packedLineSize, const uint8_t* plane0,
                              uint64_t plane0LineSize, const uint8_t* plane1,
                              const uint8_t* plane2, uint64_t chromaLineSize,
                              uint64_t firstRow, uint64_t endRow);

// convertYuv420pToRgb24 in double precision with 1.164, 1.596, 0.813, 0.391
// and 2.018; each channel clamped to 0..255 and otherwise truncated toward
// zero.
void convertYuv420pToRgb24Float(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                uint32_t lumaLineSize, uint32_t chromaLineSize,
                                int32_t width, int32_t height, uint8_t* dst);

// convertBandToYuv420p with 8-bit weights (66, 129, 25 / -38, -74, 112 /
// 112, -94, -18), rounding term 128 and shift 8.
void convertBandToYuv420pQ8(uint64_t width, uint64_t height, const uint8_t* packed,
                            uint64_t packedLineSize, uint8_t* plane0, uint64_t plane0LineSize,
                            uint8_t* plane1, uint8_t* plane2, uint64_t chromaLineSize,
                            uint64_t firstRow, uint64_t endRow);

// convertBandToYuv420p in double precision over yuvCoefficientsDouble, which
// it fills on its first call (once per process, safe from several threads);
// every result truncated and clamped to 0..255.
void convertBandToYuv420pFloat(uint64_t width, uint64_t height, const uint8_t* packed,
                               uint64_t packedLineSize, uint8_t* plane0,
                               uint64_t plane0LineSize, uint8_t* plane1, uint8_t* plane2,
                               uint64_t chromaLineSize, uint64_t firstRow, uint64_t endRow);

// The two process-wide coefficient tables, rows Y, U, V and columns red,
// green, blue; magnitudes, the signs being those of the formulas above.
extern int32_t yuvCoefficientsInt[3][3];
extern double yuvCoefficientsDouble[3][3];

// Fills both tables: 8414, 16519, 3208 / -4865, -9528, 14392 /
// 14392, -12061, -2332 and 0.299, 0.587, 0.114 / 0.169, 0.331, 0.5 /
// 0.5, 0.419, 0.081. Not safe against concurrent readers of the tables.
void initYuvCoefficientTables();

// One row of convertBandToRgb24: count pixels from source (4 bytes each) to
// destination (3 bytes each).
void convertRowToRgb24(const uint8_t* source, uint64_t count, uint8_t* destination);

// ---------------------------------------------------------------------------
// Test pictures

// A picture of 4-byte pixels (pixel (x, y) at byte (y * width + x) * 4).
// Does not own its pixels.
struct TestImage {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    // With d == -1: every pixel (a, b, c, 0). Otherwise every 2 x 2 block gets
    // (a, b, c), (d, e, f) alternating along even rows and (g, h, i),
    // (j, k, l) along odd rows; the fourth byte is always 0.
    void fill(int a, int b, int c, int d = -1, int e = 0, int f = 0, int g = 0, int h = 0,
              int i = 0, int j = 0, int k = 0, int l = 0);
};

// A YUV 4:2:0 picture in one block: Y (width * height), then U and V, each
// (height + 1) / 2 rows of (width + 1) / 2 samples without gaps (for even
// sizes width * height / 4 bytes each). Does not own its data.
struct TestYuvImage {
    uint8_t* data = nullptr;
    uint64_t width = 0;
    uint64_t height = 0;

    // The sample of plane 0 (Y), 1 (U) or 2 (V) behind pixel (x, y): for U
    // and V sample x / 2 of chroma row y / 2. The caller keeps x and y inside
    // the picture.
    int sampleAt(int plane, uint64_t x, uint64_t y) const;
};

// A new buffer (delete[] by the caller) of width * height * 4 bytes in which
// the pixel in column x is (x/2, x/2, x/2, 0). Null for a size of 0 or less.
uint8_t* makeGreyRampImage(int32_t width, int32_t height);

// A new YUV 4:2:0 picture over one new block (delete[] data by the caller) in
// the layout of TestYuvImage (width * height * 3 / 2 bytes for even sizes):
// Y first, U at width * height, V after U; the planes are filled with y, u and v and their addresses
// returned through yPlane, uPlane and vPlane.
TestYuvImage makeUniformYuv420pImage(uint64_t width, uint64_t height, uint8_t y, uint8_t u,
                                     uint8_t v, uint8_t*& yPlane, uint8_t*& uPlane,
                                     uint8_t*& vPlane);

// Prints "[first:row] - [last:row]: " and the samples of that row of the plane
// from column first to last to standard output (chroma planes every second
// column, sample column/2 of chroma row row/2),
// each right-aligned in four characters, then "\n". A last below first is a
// count (last = first + last); still below first, only the heading and "\n".
// The caller keeps row and columns inside the picture.
void printPlaneRow(const TestYuvImage& image, int plane, int row, int first, int last);

// printPlaneRow of the absolute difference of two pictures' samples.
void printPlaneRowDifference(const TestYuvImage& a, const TestYuvImage& b, int plane, int row,
                             int first, int last);

namespace detail {

// The code paths of the picture kernels, for tests and benchmarks that compare
// them. The public kernels pick the widest path the processor supports.
enum class YuvKernelPath { Scalar, Sse41, Avx2 };

// True when the processor can run the path.
bool yuvKernelPathSupported(YuvKernelPath path);

// How the AVX2 path writes a picture (the other paths always store through
// the caches):
//   BySize     as the public kernels: non-temporal stores for an output of
//              16 MiB or more, through the caches below;
//   Cached     through the caches;
//   Streaming  non-temporal stores at any size.
// Non-temporal stores are used only where the destination allows them (an
// even pixel count reaching a 32-byte boundary, row strides a multiple of 32
// bytes); elsewhere the picture is stored through the caches. The bytes are
// the same in every mode.
enum class YuvStoreMode { BySize, Cached, Streaming };

// The picture kernels on one given path; the path must be supported.
void convertYuv420pToRgb24On(YuvKernelPath path, const uint8_t* y, const uint8_t* u,
                             const uint8_t* v, uint32_t lumaLineSize, uint32_t chromaLineSize,
                             int32_t width, int32_t height, uint8_t* dst,
                             YuvStoreMode stores = YuvStoreMode::BySize);
void convertYuv420pToRgbaOn(YuvKernelPath path, const uint8_t* y, const uint8_t* u,
                            const uint8_t* v, uint32_t lumaLineSize, uint32_t chromaLineSize,
                            int32_t width, int32_t height, uint8_t* dst,
                            uint32_t dstLineSizePixels,
                            YuvStoreMode stores = YuvStoreMode::BySize);

// convertBandToYuv420pSimd without SIMD (the same bytes), for processors
// without SSE4.1 and for comparison in tests.
void convertBandToYuv420pSimdScalar(uint64_t width, uint64_t height, const uint8_t* packed,
                                    uint64_t packedLineSize, uint8_t* plane0,
                                    uint64_t plane0LineSize, uint8_t* plane1, uint8_t* plane2,
                                    uint64_t chromaLineSize, uint64_t firstRow,
                                    uint64_t endRow);

}  // namespace detail

}  // namespace orv
