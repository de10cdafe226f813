// The YUV comparison: its records, means and printed report, odd and tiny
// sizes, pictures too small, and the ring container.

#include "client/NativeClient/video/NativeClientYuvCompare.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace orv {
namespace {

// A uniform YUV picture that owns its block.
struct OwnedYuv {
    std::unique_ptr<uint8_t[]> block;
    TestYuvImage image;
    uint8_t *y = nullptr, *u = nullptr, *v = nullptr;
    OwnedYuv(uint64_t w, uint64_t h, uint8_t yv = 16, uint8_t uv = 128, uint8_t vv = 128) {
        image = makeUniformYuv420pImage(w, h, yv, uv, vv, y, u, v);
        block.reset(image.data);
    }
};

// A 4-byte picture whose pixel (x, y) is (x, y, x + y).
struct OwnedImage {
    std::vector<uint8_t> pixels;
    TestImage image;
    OwnedImage(int32_t w, int32_t h) : pixels(static_cast<size_t>(w) * h * 4) {
        image = TestImage{pixels.data(), w, h};
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c) {
                uint8_t* p = &pixels[(static_cast<size_t>(r) * w + c) * 4];
                p[0] = static_cast<uint8_t>(c);
                p[1] = static_cast<uint8_t>(r);
                p[2] = static_cast<uint8_t>(c + r);
            }
    }
};

std::string compareOutput(const OwnedYuv& a, const OwnedYuv& b, const OwnedImage& third,
                          const char* name, double& overall) {
    testing::internal::CaptureStdout();
    overall = compareYuvImages(a.image, b.image, third.image, name);
    return testing::internal::GetCapturedStdout();
}

TEST(YuvCompare, IdenticalPicturesReportZeroEverywhere) {
    OwnedYuv a(4, 6), b(4, 6);
    OwnedImage third(4, 6);
    // Without a difference the records keep the samples they held.
    for (auto& record : yuvPlaneDifferences) record = YuvPlaneDifference{7, 8, 1, 1, 1, 1.0};
    double overall = -1;
    const std::string out = compareOutput(a, b, third, "same", overall);
    EXPECT_EQ(0.0, overall);
    EXPECT_EQ("YUV Comparison 'same'\n"
              "  Got y: 0.000, max = 0 @ [0,0]; plane 0: 7, plane 1: 8\n"
              "  Got u: 0.000, max = 0 @ [0,0]; plane 0: 7, plane 1: 8\n"
              "  Got v: 0.000, max = 0 @ [0,0]; plane 0: 7, plane 1: 8\n"
              "Context y:\n"
              "  Pixels [0,0] =       <0,0,0>\n"
              "Context u:\n"
              "  Pixels [0,0] =       <0,0,0>  [1,0] =       <1,0,1>\n"
              "  Pixels [0,1] =       <0,1,1>  [1,1] =       <1,1,2>\n"
              "Context v:\n"
              "  Pixels [0,0] =       <0,0,0>  [1,0] =       <1,0,1>\n"
              "  Pixels [0,1] =       <0,1,1>  [1,1] =       <1,1,2>\n"
              "Overall 0.000\n",
              out);
}

TEST(YuvCompare, SingleLumaDifferenceAndFirstMaximumWins) {
    OwnedYuv a(4, 6), b(4, 6);
    OwnedImage third(4, 6);
    b.y[5 * 4 + 3] = 16 + 9;
    double overall = 0;
    std::string out = compareOutput(a, b, third, nullptr, overall);
    EXPECT_EQ(std::string::npos, out.find("YUV Comparison"));
    EXPECT_NE(std::string::npos, out.find("  Got y: 0.375, max = 9 @ [3,5]; plane 0: 16, plane 1: 25\n"));
    EXPECT_NE(std::string::npos, out.find("Context y:\n  Pixels [3,5] =       <3,5,8>\n"));
    EXPECT_DOUBLE_EQ(0.375 / 3, overall);
    EXPECT_EQ(9, yuvPlaneDifferences[0].maxDifference);

    // A second position with the same difference later in the scan does not
    // replace the first; an earlier row does.
    b.y[5 * 4 + 3] = 16;
    b.y[2 * 4 + 3] = 7;   // |16 - 7| = 9 at (3, 2)
    b.y[4 * 4 + 0] = 25;  // 9 at (0, 4), later
    YuvPlaneDifference record;
    compareYuvPlane(a.image, b.image, 0, record);
    EXPECT_EQ(3, record.column);
    EXPECT_EQ(2, record.row);
    EXPECT_EQ(16, record.firstValue);
    EXPECT_EQ(7, record.secondValue);
}

TEST(YuvCompare, ChromaDifferenceIsReportedInLumaCoordinates) {
    OwnedYuv a(8, 4), b(8, 4);
    OwnedImage third(8, 4);
    b.u[1 * 4 + 2] = 140;  // chroma (2, 1)
    double overall = 0;
    const std::string out = compareOutput(a, b, third, "u", overall);
    EXPECT_NE(std::string::npos, out.find("  Got u: 1.500, max = 12 @ [4,2]; plane 0: 128, plane 1: 140\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("Context u:\n"
                                          "  Pixels [4,2] =       <4,2,6>  [5,2] =       <5,2,7>\n"
                                          "  Pixels [4,3] =       <4,3,7>  [5,3] =       <5,3,8>\n"))
        << out;
}

TEST(YuvCompare, OddSizesCountEveryChromaSample) {
    // 5 x 3: chroma 3 x 2. One differing U sample in the first row and column,
    // which odd sizes must not drop from the mean: 30 / 3 per row, then / 2.
    OwnedYuv a(5, 3), b(5, 3);
    OwnedImage third(5, 3);
    b.u[0] = 158;
    YuvPlaneDifference record;
    EXPECT_DOUBLE_EQ(5.0, compareYuvPlane(a.image, b.image, 1, record));
    EXPECT_EQ(30, record.maxDifference);
    // The last chroma sample (4, 2) belongs to the V plane's own storage.
    b.v[5] = 100;
    EXPECT_DOUBLE_EQ(28.0 / 3 / 2, compareYuvPlane(a.image, b.image, 2, record));
    EXPECT_EQ(4, record.column);
    EXPECT_EQ(2, record.row);
    // The report's context block stays inside the picture.
    double overall = 0;
    const std::string out = compareOutput(a, b, third, nullptr, overall);
    EXPECT_NE(std::string::npos, out.find("  Pixels [4,2] =       <4,2,6>  [5,2] =        <none>\n"
                                          "  Pixels [4,3] =        <none>  [5,3] =        <none>\n")) << out;
}

TEST(YuvCompare, SizeOneComparesItsOnlySamples) {
    OwnedYuv a(1, 1, 20, 30, 40), b(1, 1, 25, 30, 44);
    OwnedImage third(1, 1);
    double overall = 0;
    compareOutput(a, b, third, nullptr, overall);
    EXPECT_DOUBLE_EQ(3.0, overall);
    EXPECT_EQ(5, yuvPlaneDifferences[0].maxDifference);
    EXPECT_EQ(4, yuvPlaneDifferences[2].maxDifference);
}

TEST(YuvCompare, EmptyOrTooSmallPicturesThrowBeforePrinting) {
    OwnedYuv a(4, 4), small(2, 4);
    OwnedImage third(4, 4), smallThird(4, 2);
    TestYuvImage empty{a.image.data, 0, 4};
    testing::internal::CaptureStdout();
    try {
        compareYuvImages(empty, a.image, third.image, "x");
        ADD_FAILURE() << "no exception";
    } catch (const ValueContainerException& e) {
        EXPECT_STREQ("Not enough entries present", e.what());
    }
    EXPECT_THROW(compareYuvImages(a.image, small.image, third.image, "x"), std::invalid_argument);
    EXPECT_THROW(compareYuvImages(a.image, a.image, smallThird.image, "x"), std::invalid_argument);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST(YuvCompare, FormatPixel) {
    uint8_t px[12] = {0, 0, 0, 9, 255, 255, 255, 0, 5, 17, 200, 0};
    TestImage image{px, 3, 1};
    EXPECT_EQ("      <0,0,0>", formatPixel(image, 0, 0));
    EXPECT_EQ("<255,255,255>", formatPixel(image, 1, 0));
    EXPECT_EQ("   <5,17,200>", formatPixel(image, 2, 0));
    EXPECT_EQ(13u, formatPixel(image, 3, 0).size());
}

TEST(ValueContainer, RingKeepsTheNewestValues) {
    ValueContainer<int32_t> ring(3);
    EXPECT_THROW(ring.mean(), ValueContainerException);
    for (int v : {1, 2, 3, 4}) ring.add(v);  // 1 drops out
    EXPECT_EQ(3, ring.count());
    EXPECT_DOUBLE_EQ(3.0, ring.mean());
    EXPECT_DOUBLE_EQ(4.0, ring.mean(1));
    EXPECT_DOUBLE_EQ(3.5, ring.mean(2));
    try {
        ring.mean(0);
        ADD_FAILURE() << "no exception";
    } catch (const ValueContainerException& e) {
        EXPECT_STREQ("Not enough positive values in interval", e.what());
    }
    ring.clear();
    EXPECT_EQ(0, ring.count());
    ValueContainer<double> none(0);
    EXPECT_THROW(none.add(1.0), ValueContainerException);
}

}  // namespace
}  // namespace orv
