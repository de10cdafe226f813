#include "client/NativeClient/video/NativeClientStreamDecoderOpenH264.h"

#include "support/H264TestStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::H264TestStream;
using test::YuvPicture;

constexpr int FRAMES = 6;

// Streams are made once per size for the whole program.
const H264TestStream& streamOf(int width, int height) {
    static std::map<std::pair<int, int>, H264TestStream> streams;
    auto it = streams.find({width, height});
    if (it == streams.end())
        it = streams.emplace(std::make_pair(width, height), test::makeH264TestStream(width, height, FRAMES))
                 .first;
    return it->second;
}

std::unique_ptr<StreamDecoderOpenH264> readyDecoder(int width, int height, int32_t outFormat) {
    auto decoder = std::make_unique<StreamDecoderOpenH264>(width, height, outFormat,
                                                           StreamTypeAndFormat{0, 0}, 8);
    EXPECT_TRUE(decoder->setupEncoder());
    return decoder;
}

struct FrameHolder {
    VideoFrame* frame = nullptr;
    FrameHolder() = default;
    explicit FrameHolder(VideoFrame* f) : frame(f) {}
    ~FrameHolder() { VideoFrame::release(frame); }
};

// Full-range RGB of one studio-swing YUV pixel, in double precision.
void referenceRgb(int y, int u, int v, double rgb[3]) {
    const double c = 1.164 * (y - 16);
    rgb[0] = std::min(255.0, std::max(0.0, c + 1.596 * (v - 128)));
    rgb[1] = std::min(255.0, std::max(0.0, c - 0.813 * (v - 128) - 0.391 * (u - 128)));
    rgb[2] = std::min(255.0, std::max(0.0, c + 2.018 * (u - 128)));
}

// PSNR of a packed RGB(A) picture against the reference conversion of a YUV picture.
double rgbPsnr(const YuvPicture& reference, const uint8_t* rgb, std::size_t stride, int bytesPerPixel,
               int width, int height) {
    double error = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t c = static_cast<std::size_t>(y / 2) * reference.chromaWidth() + x / 2;
            double expected[3];
            referenceRgb(reference.y[static_cast<std::size_t>(y) * reference.width + x], reference.u[c],
                         reference.v[c], expected);
            const uint8_t* pixel = rgb + y * stride + static_cast<std::size_t>(x) * bytesPerPixel;
            for (int k = 0; k < 3; ++k) error += (pixel[k] - expected[k]) * (pixel[k] - expected[k]);
        }
    const double mse = error / (3.0 * width * height);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

struct StreamSize {
    int width, height;          // given to the encoder and announced to the decoder
    int pictureWidth, pictureHeight;  // what H.264 4:2:0 can carry
};

class OpenH264DecodeBySize : public testing::TestWithParam<StreamSize> {};

TEST_P(OpenH264DecodeBySize, YuvPicturesMatchTheEncoderInput) {
    const StreamSize size = GetParam();
    const H264TestStream& stream = streamOf(size.width, size.height);
    auto decoder = readyDecoder(size.width, size.height, COLOR_FORMAT_YUV420P);
    for (std::size_t i = 0; i < stream.accessUnits.size(); ++i) {
        SCOPED_TRACE("unit " + std::to_string(i));
        FrameHolder held(decoder->allocFrame(COLOR_FORMAT_YUV420P));
        ASSERT_NE(nullptr, held.frame);
        const auto& unit = stream.accessUnits[i];
        ASSERT_EQ(DecodeResult::Picture,
                  decoder->decode(unit.data(), static_cast<int32_t>(unit.size()), held.frame));
        const VideoFrame& frame = *held.frame;
        ASSERT_EQ(size.pictureWidth, frame.getWidth());
        ASSERT_EQ(size.pictureHeight, frame.getHeight());
        EXPECT_EQ(COLOR_FORMAT_YUV420P, frame.getColorFormat());
        EXPECT_TRUE(frame.isPacked());
        const YuvPicture& input = stream.pictures[i];
        const int w = frame.getWidth(), h = frame.getHeight();
        EXPECT_GT(test::lumaPsnr(input, frame.getPlane0(), frame.getLinesize0(), w, h), 38.0);
        EXPECT_GT(test::chromaPsnr(input, 0, frame.getPlane1(), frame.getLinesize1(), w, h), 38.0);
        EXPECT_GT(test::chromaPsnr(input, 1, frame.getPlane2(), frame.getLinesize2(), w, h), 38.0);
    }
    EXPECT_EQ(FRAMES, decoder->getDecodedFrameCount());
}

TEST_P(OpenH264DecodeBySize, RgbOutputsMatchTheConvertedInput) {
    const StreamSize size = GetParam();
    const H264TestStream& stream = streamOf(size.width, size.height);
    for (int32_t format : {COLOR_FORMAT_RGB24, COLOR_FORMAT_RGBA}) {
        SCOPED_TRACE(colorFormatName(format));
        const int bytesPerPixel = format == COLOR_FORMAT_RGB24 ? 3 : 4;
        auto decoder = readyDecoder(size.width, size.height, format);
        for (std::size_t i = 0; i < 2; ++i) {
            FrameHolder held(decoder->allocFrame(format));
            ASSERT_NE(nullptr, held.frame);
            const auto& unit = stream.accessUnits[i];
            ASSERT_EQ(DecodeResult::Picture,
                      decoder->decode(unit.data(), static_cast<int32_t>(unit.size()), held.frame));
            const VideoFrame& frame = *held.frame;
            ASSERT_EQ(format, frame.getColorFormat());
            ASSERT_EQ(size.pictureWidth, frame.getWidth());
            ASSERT_EQ(bytesPerPixel * size.pictureWidth, frame.getLinesize0());
            EXPECT_GT(rgbPsnr(stream.pictures[i], frame.getPlane0(),
                              static_cast<std::size_t>(frame.getLinesize0()), bytesPerPixel,
                              frame.getWidth(), frame.getHeight()),
                      33.0);
        }
    }
}

TEST_P(OpenH264DecodeBySize, ConvertWorksAtTheFramesOwnSize) {
    const StreamSize size = GetParam();
    const H264TestStream& stream = streamOf(size.width, size.height);
    // Announced smaller than the stream: frames grow to the picture, convert follows them.
    auto decoder = readyDecoder(320, 200, COLOR_FORMAT_YUV420P);
    FrameHolder yuv(decoder->allocFrame(COLOR_FORMAT_YUV420P));
    ASSERT_NE(nullptr, yuv.frame);
    const auto& unit = stream.accessUnits[0];
    ASSERT_EQ(DecodeResult::Picture,
              decoder->decode(unit.data(), static_cast<int32_t>(unit.size()), yuv.frame));
    ASSERT_EQ(size.pictureWidth, yuv.frame->getWidth());
    // The planes grew to hold the picture, not the announced size.
    const auto* grown = static_cast<const DecodedVideoFrame*>(yuv.frame);
    const std::size_t cw = (size.pictureWidth + 1) / 2, ch = (size.pictureHeight + 1) / 2;
    EXPECT_GE(grown->getCapacity0(), std::size_t(size.pictureWidth) * size.pictureHeight);
    EXPECT_GE(grown->getCapacity1(), cw * ch);
    EXPECT_GE(grown->getCapacity2(), cw * ch);
    EXPECT_EQ(int32_t(cw), grown->getLinesize1());
    FrameHolder rgb(decoder->convert(*yuv.frame));
    ASSERT_NE(nullptr, rgb.frame);
    EXPECT_EQ(COLOR_FORMAT_RGB24, rgb.frame->getColorFormat());
    EXPECT_EQ(size.pictureWidth, rgb.frame->getWidth());
    EXPECT_EQ(size.pictureHeight, rgb.frame->getHeight());
    EXPECT_TRUE(rgb.frame->isPacked());
    EXPECT_GT(rgbPsnr(stream.pictures[0], rgb.frame->getPlane0(),
                      static_cast<std::size_t>(rgb.frame->getLinesize0()), 3, size.pictureWidth,
                      size.pictureHeight),
              33.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OpenH264DecodeBySize,
                         testing::Values(StreamSize{1920, 1080, 1920, 1080},
                                         StreamSize{1366, 768, 1366, 768},
                                         StreamSize{1002, 602, 1002, 602},
                                         StreamSize{1001, 601, 1000, 600}),
                         [](const testing::TestParamInfo<StreamSize>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

class OpenH264Faults : public testing::Test {
protected:
    const H264TestStream& stream = streamOf(1366, 768);

    DecodeResult decodeUnit(StreamDecoderOpenH264& decoder, const std::vector<uint8_t>& unit,
                            bool& frameLeft) {
        VideoFrame* frame = decoder.allocFrame(COLOR_FORMAT_YUV420P);
        EXPECT_NE(nullptr, frame);
        const DecodeResult result =
            decoder.decode(unit.empty() ? nullptr : unit.data(), static_cast<int32_t>(unit.size()), frame);
        frameLeft = frame != nullptr;
        VideoFrame::release(frame);
        return result;
    }
};

TEST_F(OpenH264Faults, DecodeBeforeSetUpFailsAndReleasesTheFrame) {
    StreamDecoderOpenH264 decoder(1366, 768, COLOR_FORMAT_YUV420P, {0, 0}, 8);
    bool frameLeft = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(DecodeResult::Error, decodeUnit(decoder, stream.accessUnits[0], frameLeft));
    EXPECT_EQ("CC: OpenH264: Decoder not initialized\n", testing::internal::GetCapturedStdout());
    EXPECT_FALSE(frameLeft);
}

TEST_F(OpenH264Faults, EmptyAndRandomUnitsAreErrorsWithoutAFrame) {
    auto decoder = readyDecoder(1366, 768, COLOR_FORMAT_YUV420P);
    std::mt19937 random(1234);
    std::vector<uint8_t> noise(4096);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    // Random bytes behind a start code and the header of a non-IDR slice.
    std::vector<uint8_t> annexBNoise = {0, 0, 0, 1, 0x41};
    annexBNoise.insert(annexBNoise.end(), noise.begin(), noise.end());

    bool frameLeft = true;
    // Before any picture.
    EXPECT_EQ(DecodeResult::Error, decodeUnit(*decoder, {}, frameLeft));
    EXPECT_FALSE(frameLeft);
    EXPECT_EQ(DecodeResult::Error, decodeUnit(*decoder, annexBNoise, frameLeft));
    EXPECT_FALSE(frameLeft);

    // A fresh decoder for the stream; then faults after good pictures.
    decoder = readyDecoder(1366, 768, COLOR_FORMAT_YUV420P);
    EXPECT_EQ(DecodeResult::Picture, decodeUnit(*decoder, stream.accessUnits[0], frameLeft));
    EXPECT_TRUE(frameLeft);
    EXPECT_EQ(DecodeResult::Error, decodeUnit(*decoder, {}, frameLeft));
    EXPECT_FALSE(frameLeft);
    const DecodeResult noiseResult = decodeUnit(*decoder, annexBNoise, frameLeft);
    EXPECT_EQ(DecodeResult::Error, noiseResult);
    EXPECT_FALSE(frameLeft);
    const DecodeResult rawNoiseResult = decodeUnit(*decoder, noise, frameLeft);
    EXPECT_NE(DecodeResult::Picture, rawNoiseResult);
    EXPECT_FALSE(frameLeft);
}

TEST_F(OpenH264Faults, ParameterSetsAloneGiveNoPictureAndNoStaleFrame) {
    // The first unit is SPS, PPS, then the IDR slice: split before the slice.
    const auto& first = stream.accessUnits[0];
    std::size_t sliceStart = 0;
    for (std::size_t i = 0; i + 4 < first.size(); ++i) {
        if (first[i] == 0 && first[i + 1] == 0 && first[i + 2] == 1 && (first[i + 3] & 0x1f) == 5) {
            sliceStart = (i > 0 && first[i - 1] == 0) ? i - 1 : i;
            break;
        }
    }
    ASSERT_GT(sliceStart, 0u);
    const std::vector<uint8_t> parameterSets(first.begin(), first.begin() + sliceStart);
    const std::vector<uint8_t> slice(first.begin() + sliceStart, first.end());

    auto decoder = readyDecoder(1366, 768, COLOR_FORMAT_YUV420P);
    bool frameLeft = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(DecodeResult::NoPicture, decodeUnit(*decoder, parameterSets, frameLeft));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());  // silent before the first picture
    EXPECT_FALSE(frameLeft);
    EXPECT_EQ(DecodeResult::Picture, decodeUnit(*decoder, slice, frameLeft));
    EXPECT_TRUE(frameLeft);
    // After the first picture the same kind of unit still draws nothing, and says so.
    testing::internal::CaptureStdout();
    EXPECT_EQ(DecodeResult::NoPicture, decodeUnit(*decoder, parameterSets, frameLeft));
    EXPECT_EQ("DD: Buffer status: 0\nDD: Decode returned: 0\n", testing::internal::GetCapturedStdout());
    EXPECT_FALSE(frameLeft);
    EXPECT_EQ(1, decoder->getDecodedFrameCount());
}

TEST_F(OpenH264Faults, PictureSizesBeyondTheLimitsGiveNoFrame) {
    // Announced beyond the frame limits: no frame to decode into.
    auto huge = readyDecoder(MAX_FRAME_DIMENSION + 16, 16, COLOR_FORMAT_YUV420P);
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, huge->allocFrame(COLOR_FORMAT_YUV420P));
    testing::internal::GetCapturedStdout();

    // Announced small, but the stream's own size is beyond the limits.
    const H264TestStream wide = test::makeH264TestStream(MAX_FRAME_DIMENSION + 16, 16, 1);
    auto decoder = readyDecoder(64, 16, COLOR_FORMAT_YUV420P);
    bool frameLeft = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(DecodeResult::Error, decodeUnit(*decoder, wide.accessUnits[0], frameLeft));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(frameLeft);
    EXPECT_EQ(0, decoder->getDecodedFrameCount());
}

TEST_F(OpenH264Faults, AStreamCutInTheMiddleFailsUntilTheNextKeyFrame) {
    auto decoder = readyDecoder(1366, 768, COLOR_FORMAT_YUV420P);
    bool frameLeft = false;
    EXPECT_EQ(DecodeResult::Picture, decodeUnit(*decoder, stream.accessUnits[0], frameLeft));
    EXPECT_EQ(DecodeResult::Picture, decodeUnit(*decoder, stream.accessUnits[1], frameLeft));
    // Unit 2 arrives cut in half, unit 3 is lost; 4 and 5 refer to what is missing.
    const auto& cut = stream.accessUnits[2];
    const std::vector<uint8_t> half(cut.begin(), cut.begin() + cut.size() / 2);
    int failures = 0;
    for (const std::vector<uint8_t>* unit : {&half, &stream.accessUnits[4], &stream.accessUnits[5]}) {
        const DecodeResult result = decodeUnit(*decoder, *unit, frameLeft);
        EXPECT_EQ(result == DecodeResult::Picture, frameLeft);
        if (result == DecodeResult::Error) ++failures;
    }
    EXPECT_GE(failures, 1);
    // A key frame recovers the stream.
    const DecodeResult recovered = decodeUnit(*decoder, stream.accessUnits[0], frameLeft);
    EXPECT_EQ(DecodeResult::Picture, recovered);
    EXPECT_TRUE(frameLeft);
}

// One frame decoded into by streams of different sizes: it takes each picture's
// size and line sizes; a smaller picture keeps the larger planes.
TEST(OpenH264FrameReuse, FrameFollowsEachPictureAndKeepsItsLargerPlanes) {
    const H264TestStream& small = streamOf(1366, 768);
    const H264TestStream& large = streamOf(1920, 1080);
    auto smallDecoder = readyDecoder(1366, 768, COLOR_FORMAT_YUV420P);
    auto largeDecoder = readyDecoder(1920, 1080, COLOR_FORMAT_YUV420P);
    FrameHolder held(smallDecoder->allocFrame(COLOR_FORMAT_YUV420P));
    ASSERT_NE(nullptr, held.frame);
    const auto* frame = static_cast<const DecodedVideoFrame*>(held.frame);

    auto decodeInto = [&](StreamDecoderOpenH264& decoder, const H264TestStream& stream) {
        const auto& unit = stream.accessUnits[0];
        ASSERT_EQ(DecodeResult::Picture,
                  decoder.decode(unit.data(), static_cast<int32_t>(unit.size()), held.frame));
        ASSERT_NE(nullptr, held.frame);
        frame = static_cast<const DecodedVideoFrame*>(held.frame);
        const int w = frame->getWidth(), h = frame->getHeight();
        EXPECT_EQ(w, frame->getLinesize0());
        EXPECT_EQ((w + 1) / 2, frame->getLinesize1());
        EXPECT_EQ((w + 1) / 2, frame->getLinesize2());
        EXPECT_GT(test::lumaPsnr(stream.pictures[0], frame->getPlane0(), frame->getLinesize0(), w, h), 38.0);
        EXPECT_GT(test::chromaPsnr(stream.pictures[0], 0, frame->getPlane1(), frame->getLinesize1(), w, h), 38.0);
        EXPECT_GT(test::chromaPsnr(stream.pictures[0], 1, frame->getPlane2(), frame->getLinesize2(), w, h), 38.0);
    };

    decodeInto(*smallDecoder, small);
    EXPECT_EQ(1366, frame->getWidth());
    decodeInto(*largeDecoder, large);
    ASSERT_EQ(1920, frame->getWidth());
    ASSERT_EQ(1080, frame->getHeight());
    const std::size_t capacities[3] = {frame->getCapacity0(), frame->getCapacity1(), frame->getCapacity2()};
    EXPECT_GE(capacities[0], std::size_t(1920) * 1080);
    EXPECT_GE(capacities[1], std::size_t(960) * 540);
    EXPECT_GE(capacities[2], std::size_t(960) * 540);
    decodeInto(*smallDecoder, small);
    EXPECT_EQ(1366, frame->getWidth());
    EXPECT_EQ(768, frame->getHeight());
    EXPECT_EQ(capacities[0], frame->getCapacity0());
    EXPECT_EQ(capacities[1], frame->getCapacity1());
    EXPECT_EQ(capacities[2], frame->getCapacity2());
}

TEST(OpenH264Nv12, ConvertsEveryPixelOfOddSizes) {
    for (auto size : {std::make_pair(5, 3), std::make_pair(64, 2), std::make_pair(1, 1)}) {
        const int w = size.first, h = size.second;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        FrameHolder nv12(DecodedFrameAllocator::instance().allocFrame(COLOR_FORMAT_NV12, w, h));
        ASSERT_NE(nullptr, nv12.frame);
        YuvPicture reference = test::makeTestPicture(w, h, 3);
        for (int y = 0; y < h; ++y)
            std::memcpy(nv12.frame->getPlane0() + y * nv12.frame->getLinesize0(), &reference.y[y * w], w);
        for (int y = 0; y < reference.chromaHeight(); ++y)
            for (int x = 0; x < reference.chromaWidth(); ++x) {
                uint8_t* pair = nv12.frame->getPlane1() + y * nv12.frame->getLinesize1() + 2 * x;
                pair[0] = reference.u[y * reference.chromaWidth() + x];
                pair[1] = reference.v[y * reference.chromaWidth() + x];
            }
        StreamDecoderOpenH264 decoder(w, h, COLOR_FORMAT_YUV420P, {0, 0}, 8);
        FrameHolder rgb(decoder.nv12FrameToRgb24(*nv12.frame));
        ASSERT_NE(nullptr, rgb.frame);
        EXPECT_GT(rgbPsnr(reference, rgb.frame->getPlane0(), 3 * w, 3, w, h), 45.0);
    }
}

TEST(OpenH264Convert, RefusesFramesItCannotRead) {
    StreamDecoderOpenH264 decoder(16, 16, COLOR_FORMAT_YUV420P, {0, 0}, 8);
    FrameHolder rgb(DecodedFrameAllocator::instance().allocFrame(COLOR_FORMAT_RGB24, 16, 16));
    ASSERT_NE(nullptr, rgb.frame);
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, decoder.convert(*rgb.frame));
    EXPECT_EQ(nullptr, decoder.nv12FrameToRgb24(*rgb.frame));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("CC: OpenH264: Cannot convert a RGB24 frame 16x16"));
}

}  // namespace
}  // namespace orv
