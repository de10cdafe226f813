#include "client/NativeClient/video/NativeClientYuvCompare.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "common/system/OrvStringUtils.h"

namespace orv {

YuvPlaneDifference yuvPlaneDifferences[3];

namespace {

void checkSecondPicture(const TestYuvImage& first, const TestYuvImage& second) {
    if (second.data == nullptr || second.width < first.width || second.height < first.height)
        throw std::invalid_argument("Second picture smaller than the first");
    if (first.data == nullptr && first.width > 0 && first.height > 0)
        throw std::invalid_argument("First picture without data");
}

}  // namespace

double compareYuvPlane(const TestYuvImage& first, const TestYuvImage& second, int plane,
                       YuvPlaneDifference& result) {
    result.maxDifference = 0;
    result.column = 0;
    result.row = 0;
    const uint64_t w = first.width, h = first.height;
    const bool chroma = plane != 0;
    const uint64_t step = chroma ? 2 : 1;
    // Chroma planes hold (W + 1) / 2 x (H + 1) / 2 samples: every visited
    // sample has room in the rings.
    ValueContainer<int32_t> pixels(static_cast<int32_t>(chroma ? (w + 1) / 2 : w));
    ValueContainer<double> rows(static_cast<int32_t>(chroma ? (h + 1) / 2 : h));
    if (w > 0 && h > 0) checkSecondPicture(first, second);
    for (uint64_t y = 0; y < h; y += step) {
        pixels.clear();
        for (uint64_t x = 0; x < w; x += step) {
            const int a = first.sampleAt(plane, x, y);
            const int b = second.sampleAt(plane, x, y);
            const int difference = std::abs(a - b);
            if (difference > result.maxDifference) {
                result.firstValue = a;
                result.secondValue = b;
                result.maxDifference = difference;
                result.column = static_cast<int32_t>(x);
                result.row = static_cast<int32_t>(y);
            }
            pixels.add(difference);
        }
        rows.add(pixels.mean());
    }
    result.meanDifference = rows.mean();
    return result.meanDifference;
}

std::string formatPixel(const TestImage& image, int32_t column, int32_t row) {
    if (image.pixels == nullptr || column < 0 || row < 0 || column >= image.width || row >= image.height)
        return "       <none>";
    const uint8_t* p = image.pixels + (static_cast<size_t>(row) * image.width + column) * 4;
    std::string text;
    for (int i = 0; i < 3; ++i) text += p[i] < 10 ? "  " : (p[i] < 100 ? " " : "");
    return text + "<" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ">";
}

void printPixelBlock(const TestImage& image, int32_t column, int32_t row) {
    std::printf("  Pixels [%d,%d] = %s ", column, row, formatPixel(image, column, row).c_str());
    std::printf(" [%d,%d] = %s\n", column + 1, row, formatPixel(image, column + 1, row).c_str());
    std::printf("  Pixels [%d,%d] = %s ", column, row + 1, formatPixel(image, column, row + 1).c_str());
    std::printf(" [%d,%d] = %s\n", column + 1, row + 1,
                formatPixel(image, column + 1, row + 1).c_str());
}

double compareYuvImages(const TestYuvImage& first, const TestYuvImage& second,
                        const TestImage& third, const char* name) {
    if (first.width > 0 && first.height > 0 &&
        (third.pixels == nullptr || third.width < 0 || third.height < 0 ||
         static_cast<uint64_t>(third.width) < first.width ||
         static_cast<uint64_t>(third.height) < first.height))
        throw std::invalid_argument("Third picture smaller than the first");
    YuvPlaneDifference& y = yuvPlaneDifferences[0];
    YuvPlaneDifference& u = yuvPlaneDifferences[1];
    YuvPlaneDifference& v = yuvPlaneDifferences[2];
    const double yMean = compareYuvPlane(first, second, 0, y);
    const double uMean = compareYuvPlane(first, second, 1, u);
    const double vMean = compareYuvPlane(first, second, 2, v);

    if (name != nullptr) std::printf("YUV Comparison '%s'\n", name);
    const char* labels[3] = {"  Got y: ", "  Got u: ", "  Got v: "};
    for (int p = 0; p < 3; ++p) {
        const YuvPlaneDifference& r = yuvPlaneDifferences[p];
        const std::string line = labels[p] + doubleToString(r.meanDifference, 3) + ", max = " +
                                 std::to_string(r.maxDifference) + " @ [" + std::to_string(r.column) +
                                 "," + std::to_string(r.row) + "]; plane 0: " +
                                 std::to_string(r.firstValue) + ", plane 1: " +
                                 std::to_string(r.secondValue);
        std::printf("%s\n", line.c_str());
    }
    std::printf("Context y:\n");
    std::printf("  Pixels [%d,%d] = %s\n", y.column, y.row, formatPixel(third, y.column, y.row).c_str());
    std::printf("Context u:\n");
    printPixelBlock(third, u.column, u.row);
    std::printf("Context v:\n");
    printPixelBlock(third, v.column, v.row);
    const double overall = (yMean + uMean + vMean) / 3;
    std::printf("Overall %s\n", doubleToString(overall, 3).c_str());
    std::fflush(stdout);
    return overall;
}

}  // namespace orv
