#include "support/FramePsnr.h"

#include <algorithm>
#include <cmath>

#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"

namespace orv::test {

namespace {

double clampByte(double value) { return std::min(255.0, std::max(0.0, value)); }

// The reference's colour at (x, y), BT.601 studio swing to full-range RGB.
void referenceRgb(const YuvPicture& reference, int x, int y, double expected[3]) {
    const int cy = reference.y[static_cast<std::size_t>(y) * reference.width + x];
    const std::size_t ci = static_cast<std::size_t>(y / 2) * reference.chromaWidth() + x / 2;
    const int cu = reference.u[ci] - 128;
    const int cv = reference.v[ci] - 128;
    const double c = 1.164 * (cy - 16);
    expected[0] = clampByte(c + 1.596 * cv);
    expected[1] = clampByte(c - 0.813 * cv - 0.391 * cu);
    expected[2] = clampByte(c + 2.018 * cu);
}

double rgb24Psnr(const YuvPicture& reference, const VideoFrame& frame, int width, int height) {
    const uint8_t* rgb = frame.getPlane0();
    const int stride = frame.getLinesize0();
    double error = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double expected[3];
            referenceRgb(reference, x, y, expected);
            const uint8_t* pixel = rgb + static_cast<std::size_t>(y) * stride + 3 * x;
            for (int k = 0; k < 3; ++k) {
                const double d = pixel[k] - expected[k];
                error += d * d;
            }
        }
    }
    const double mse = error / (3.0 * width * height);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

double stretchedRgbPsnr(const YuvPicture& reference, const unsigned char* rgb, int width, int height) {
    if (width <= 0 || height <= 0 || reference.width <= 0 || reference.height <= 0) return 0;
    double error = 0;
    for (int y = 0; y < height; ++y) {
        const int ry = std::min(reference.height - 1, static_cast<int>((y + 0.5) * reference.height / height));
        for (int x = 0; x < width; ++x) {
            const int rx = std::min(reference.width - 1, static_cast<int>((x + 0.5) * reference.width / width));
            double expected[3];
            referenceRgb(reference, rx, ry, expected);
            const unsigned char* pixel = rgb + (static_cast<std::size_t>(y) * width + x) * 3;
            for (int k = 0; k < 3; ++k) {
                const double d = pixel[k] - expected[k];
                error += d * d;
            }
        }
    }
    const double mse = error / (3.0 * width * height);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

double framePsnr(const YuvPicture& reference, const VideoFrame& frame) {
    // The encoder may round an odd size down to even.
    const int width = frame.getWidth();
    const int height = frame.getHeight();
    if (width > reference.width || height > reference.height || width < reference.width - 1 ||
        height < reference.height - 1 || width <= 0 || height <= 0)
        return 0;
    switch (frame.getColorFormat()) {
        case COLOR_FORMAT_YUV420P:
            return lumaPsnr(reference, frame.getPlane0(), frame.getLinesize0(), width, height);
        case COLOR_FORMAT_RGB24:
            return rgb24Psnr(reference, frame, width, height);
        default:
            return 0;
    }
}

}  // namespace orv::test
