// The FFmpeg H.264 decoder against this machine's FFmpeg libraries, with
// streams the tests make: baseline by OpenH264's encoder, high profile,
// high 4:4:4, full-range and lossless RGB by the ffmpeg command with libx264.

#include "client/NativeClient/video/NativeClientStreamDecoderLibAVH264.h"

#include "client/NativeClient/video/NativeClientAvVideoFrame.h"
#include "client/NativeClient/video/NativeClientLibAVLoader.h"
#include "support/CapturingLogger.h"
#include "support/H264TestStream.h"
#include "support/X264TestStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

using test::PlanarPicture;
using test::X264StreamKind;

constexpr int FRAMES = 3;

enum class Kind { Baseline, High420, High420Full, High444, LosslessRgb };

struct Stream {
    Kind kind;
    int width = 0, height = 0;  // the picture size H.264 carries
    std::vector<PlanarPicture> pictures;
    std::vector<std::vector<uint8_t>> accessUnits;
};

X264StreamKind x264Kind(Kind kind) {
    switch (kind) {
        case Kind::High420Full:
            return X264StreamKind::High420Full;
        case Kind::High444:
            return X264StreamKind::High444;
        case Kind::LosslessRgb:
            return X264StreamKind::LosslessRgb;
        default:
            return X264StreamKind::High420;
    }
}

// Streams are made once per kind, size and slice count for the program.
const Stream& streamOf(Kind kind, int width, int height, int frames = FRAMES, int slices = 1) {
    static std::map<std::tuple<Kind, int, int, int, int>, Stream> streams;
    const auto key = std::make_tuple(kind, width, height, frames, slices);
    auto it = streams.find(key);
    if (it != streams.end()) return it->second;
    Stream stream;
    stream.kind = kind;
    if (kind == Kind::Baseline) {
        test::H264TestStream made = test::makeH264TestStream(width, height, frames);
        // OpenH264 encodes the even part of an odd size: the source is cut to it.
        stream.width = width & ~1;
        stream.height = height & ~1;
        for (const test::YuvPicture& yuv : made.pictures) {
            PlanarPicture picture;
            picture.width = stream.width;
            picture.height = stream.height;
            picture.chromaWidth = stream.width / 2;
            picture.chromaHeight = stream.height / 2;
            const std::vector<uint8_t>* from[3] = {&yuv.y, &yuv.u, &yuv.v};
            for (int p = 0; p < 3; ++p) {
                const int fromStride = p == 0 ? yuv.width : yuv.chromaWidth();
                for (int y = 0; y < picture.planeHeight(p); ++y) {
                    const auto row = from[p]->begin() + static_cast<std::ptrdiff_t>(y) * fromStride;
                    picture.planes[p].insert(picture.planes[p].end(), row, row + picture.planeWidth(p));
                }
            }
            stream.pictures.push_back(std::move(picture));
        }
        stream.accessUnits = std::move(made.accessUnits);
    } else {
        test::X264TestStream made = test::makeX264TestStream(x264Kind(kind), width, height, frames, slices);
        stream.width = width;
        stream.height = height;
        stream.pictures = std::move(made.pictures);
        stream.accessUnits = std::move(made.accessUnits);
    }
    return streams.emplace(key, std::move(stream)).first->second;
}

bool needsX264(Kind kind) { return kind != Kind::Baseline; }

// (stream type, stream colour format) and the decoder's native output.
StreamTypeAndFormat specOf(Kind kind) {
    switch (kind) {
        case Kind::Baseline:
            return {0, COLOR_FORMAT_YUV420P};
        case Kind::High444:
            return {6, COLOR_FORMAT_YUV444P};
        case Kind::LosslessRgb:
            return {9, COLOR_FORMAT_RGB24};
        default:
            return {3, COLOR_FORMAT_YUV420P};
    }
}

int32_t nativeOutOf(Kind kind) {
    switch (kind) {
        case Kind::High444:
            return COLOR_FORMAT_YUV444P;
        case Kind::LosslessRgb:
            return COLOR_FORMAT_GBRP;
        default:
            return COLOR_FORMAT_YUV420P;
    }
}

std::unique_ptr<StreamDecoderLibAVH264> openDecoder(const Stream& stream, int32_t outFormat, int threads = 0) {
    auto decoder = std::make_unique<StreamDecoderLibAVH264>(stream.width, stream.height, outFormat,
                                                            specOf(stream.kind), 8);
    decoder->setThreadCount(threads);
    EXPECT_TRUE(decoder->setupEncoder());
    return decoder;
}

struct FrameHolder {
    VideoFrame* frame = nullptr;
    explicit FrameHolder(VideoFrame* f = nullptr) : frame(f) {}
    ~FrameHolder() { VideoFrame::release(frame); }
    FrameHolder(const FrameHolder&) = delete;
    FrameHolder& operator=(const FrameHolder&) = delete;
};

DecodeResult decodeUnit(StreamDecoder& decoder, const std::vector<uint8_t>& unit, FrameHolder& held) {
    held.frame = decoder.allocFrame(decoder.getOutColorFormat());
    return decoder.decode(unit.data(), static_cast<int32_t>(unit.size()), held.frame);
}

const uint8_t* planeOf(const VideoFrame& frame, int p) {
    return p == 0 ? frame.getPlane0() : p == 1 ? frame.getPlane1() : frame.getPlane2();
}
int linesizeOf(const VideoFrame& frame, int p) {
    return p == 0 ? frame.getLinesize0() : p == 1 ? frame.getLinesize1() : frame.getLinesize2();
}

// The reference RGB of a source pixel: BT.601 studio swing, full range for
// the full-range stream, the planes themselves for RGB.
void referenceRgb(const PlanarPicture& picture, Kind kind, int x, int y, double rgb[3]) {
    const std::size_t luma = static_cast<std::size_t>(y) * picture.width + x;
    const bool half = picture.chromaWidth != picture.width;
    const std::size_t chroma =
        half ? static_cast<std::size_t>(y / 2) * picture.chromaWidth + x / 2 : luma;
    if (kind == Kind::LosslessRgb) {
        rgb[0] = picture.planes[2][luma];
        rgb[1] = picture.planes[0][luma];
        rgb[2] = picture.planes[1][luma];
        return;
    }
    const double Y = picture.planes[0][luma];
    const double U = picture.planes[1][chroma] - 128.0;
    const double V = picture.planes[2][chroma] - 128.0;
    if (kind == Kind::High420Full) {
        rgb[0] = Y + 1.402 * V;
        rgb[1] = Y - 0.344136 * U - 0.714136 * V;
        rgb[2] = Y + 1.772 * U;
    } else {
        const double c = 1.164 * (Y - 16);
        rgb[0] = c + 1.596 * V;
        rgb[1] = c - 0.813 * V - 0.391 * U;
        rgb[2] = c + 2.018 * U;
    }
    for (int k = 0; k < 3; ++k) rgb[k] = std::min(255.0, std::max(0.0, rgb[k]));
}

double rgbPsnr(const PlanarPicture& picture, Kind kind, const VideoFrame& rgb) {
    double error = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            double expected[3];
            referenceRgb(picture, kind, x, y, expected);
            const uint8_t* pixel = rgb.getPlane0() + static_cast<std::size_t>(y) * rgb.getLinesize0() + 3 * x;
            for (int k = 0; k < 3; ++k) error += (pixel[k] - expected[k]) * (pixel[k] - expected[k]);
        }
    const double mse = error / (3.0 * picture.width * picture.height);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Compares a decoded picture plane by plane with its source: bit-exact for
// lossless RGB, by PSNR otherwise.
void expectPlanesMatch(const PlanarPicture& source, Kind kind, const VideoFrame& frame) {
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE("plane " + std::to_string(p));
        const int w = source.planeWidth(p), h = source.planeHeight(p);
        ASSERT_NE(nullptr, planeOf(frame, p));
        ASSERT_GE(linesizeOf(frame, p), w);
        if (kind == Kind::LosslessRgb) {
            int differingRows = 0;
            for (int y = 0; y < h; ++y)
                differingRows += std::memcmp(planeOf(frame, p) + static_cast<std::size_t>(y) * linesizeOf(frame, p),
                                             source.planes[p].data() + static_cast<std::size_t>(y) * w, w) != 0;
            EXPECT_EQ(0, differingRows);
        } else {
            EXPECT_GT(test::planePsnr(source.planes[p].data(), w, planeOf(frame, p), linesizeOf(frame, p), w, h),
                      38.0);
        }
    }
}

void expectRgbMatches(const PlanarPicture& source, Kind kind, const VideoFrame& rgb) {
    ASSERT_EQ(COLOR_FORMAT_RGB24, rgb.getColorFormat());
    ASSERT_EQ(source.width, rgb.getWidth());
    ASSERT_EQ(source.height, rgb.getHeight());
    EXPECT_GE(rgb.getLinesize0(), 3 * source.width);
    EXPECT_EQ(0, rgb.getLinesize0() % 32);
    if (kind == Kind::LosslessRgb) {
        EXPECT_EQ(99.0, rgbPsnr(source, kind, rgb));
    } else {
        EXPECT_GT(rgbPsnr(source, kind, rgb), 30.0);
    }
}

class LibAvH264Test : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StreamDecoderLibAVH264::isAvailable()) << "FFmpeg's h264 decoder"; }
};

struct StreamCase {
    Kind kind;
    int width, height;
    const char* name;
};

class LibAvH264DecodeByStream : public testing::TestWithParam<StreamCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(StreamDecoderLibAVH264::isAvailable());
        if (needsX264(GetParam().kind) && !test::x264Unavailable().empty())
            GTEST_SKIP() << test::x264Unavailable();
    }
};

// Every picture in the stream's own format, and converted to RGB24, matches
// its source; a decoder whose output is RGB24 gives the same bytes.
TEST_P(LibAvH264DecodeByStream, PicturesAndTheirRgb24MatchTheSource) {
    const StreamCase c = GetParam();
    const Stream& stream = streamOf(c.kind, c.width, c.height);
    auto decoder = openDecoder(stream, nativeOutOf(c.kind));
    ASSERT_TRUE(decoder->prepareConversion());
    auto rgbDecoder = openDecoder(stream, COLOR_FORMAT_RGB24);
    for (std::size_t i = 0; i < stream.accessUnits.size(); ++i) {
        SCOPED_TRACE("unit " + std::to_string(i));
        FrameHolder held;
        ASSERT_EQ(DecodeResult::Picture, decodeUnit(*decoder, stream.accessUnits[i], held));
        const VideoFrame& frame = *held.frame;
        ASSERT_EQ(stream.width, frame.getWidth());
        ASSERT_EQ(stream.height, frame.getHeight());
        ASSERT_EQ(nativeOutOf(c.kind), frame.getColorFormat());
        const int factor = c.kind == Kind::High444 || c.kind == Kind::LosslessRgb ? 1 : 2;
        EXPECT_EQ(factor, frame.getPlaneFactor1());
        EXPECT_EQ(factor, frame.getPlaneFactor2());
        expectPlanesMatch(stream.pictures[i], c.kind, frame);

        FrameHolder rgb(decoder->convert(frame));
        ASSERT_NE(nullptr, rgb.frame);
        expectRgbMatches(stream.pictures[i], c.kind, *rgb.frame);

        FrameHolder inside;
        ASSERT_EQ(DecodeResult::Picture, decodeUnit(*rgbDecoder, stream.accessUnits[i], inside));
        ASSERT_EQ(COLOR_FORMAT_RGB24, inside.frame->getColorFormat());
        int differingRows = 0;
        for (int y = 0; y < stream.height; ++y)
            differingRows +=
                std::memcmp(rgb.frame->getPlane0() + static_cast<std::size_t>(y) * rgb.frame->getLinesize0(),
                            inside.frame->getPlane0() + static_cast<std::size_t>(y) * inside.frame->getLinesize0(),
                            3 * static_cast<std::size_t>(stream.width)) != 0;
        EXPECT_EQ(0, differingRows);
    }
    EXPECT_EQ(FRAMES, decoder->getDecodedFrameCount());
    EXPECT_EQ(FRAMES, rgbDecoder->getDecodedFrameCount());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, LibAvH264DecodeByStream,
    testing::Values(StreamCase{Kind::Baseline, 1920, 1080, "Baseline1920x1080"},
                    StreamCase{Kind::Baseline, 1366, 768, "Baseline1366x768"},
                    StreamCase{Kind::Baseline, 1001, 601, "Baseline1001x601"},
                    StreamCase{Kind::High420, 1920, 1080, "High1920x1080"},
                    StreamCase{Kind::High420, 1366, 768, "High1366x768"},
                    StreamCase{Kind::High420, 1002, 602, "High1002x602"},
                    StreamCase{Kind::High444, 1920, 1080, "High444_1920x1080"},
                    StreamCase{Kind::High444, 1366, 768, "High444_1366x768"},
                    StreamCase{Kind::High444, 1001, 601, "High444_1001x601"},
                    StreamCase{Kind::LosslessRgb, 1920, 1080, "LosslessRgb1920x1080"},
                    StreamCase{Kind::LosslessRgb, 1366, 768, "LosslessRgb1366x768"},
                    StreamCase{Kind::LosslessRgb, 1001, 601, "LosslessRgb1001x601"}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST_F(LibAvH264Test, FullRangePictureIsNotTakenForYuv420pAndConvertsWithItsOwnRange) {
    if (!test::x264Unavailable().empty()) GTEST_SKIP() << test::x264Unavailable();
    const Stream& stream = streamOf(Kind::High420Full, 640, 360);
    auto decoder = openDecoder(stream, COLOR_FORMAT_YUV420P);
    FrameHolder held;
    ASSERT_EQ(DecodeResult::Picture, decodeUnit(*decoder, stream.accessUnits[0], held));
    // FFmpeg's YUVJ420P: nothing may draw it as studio-swing YUV420p.
    ASSERT_EQ(AV_PIX_FMT_YUVJ420P, static_cast<AvVideoFrame*>(held.frame)->getAvFrame()->format);
    EXPECT_EQ(COLOR_FORMAT_NONE, held.frame->getColorFormat());
    EXPECT_EQ(2, held.frame->getPlaneFactor1());
    expectPlanesMatch(stream.pictures[0], Kind::High420Full, *held.frame);

    // Converted without a prepared scaler, and again after one was prepared
    // for the stream's announced YUV420p: both times with full-range colours.
    FrameHolder first(decoder->convert(*held.frame));
    ASSERT_NE(nullptr, first.frame);
    expectRgbMatches(stream.pictures[0], Kind::High420Full, *first.frame);
    ASSERT_TRUE(decoder->prepareConversion());
    FrameHolder second(decoder->convert(*held.frame));
    ASSERT_NE(nullptr, second.frame);
    expectRgbMatches(stream.pictures[0], Kind::High420Full, *second.frame);
    // Read as studio swing the colours would be off.
    const double full = rgbPsnr(stream.pictures[0], Kind::High420Full, *second.frame);
    const double studio = rgbPsnr(stream.pictures[0], Kind::High420, *second.frame);
    EXPECT_GT(full, studio + 6.0) << full << " " << studio;
}

// Four slices a picture and four threads: slice threading and low delay are
// in force, so every unit gives its own picture at once.
TEST_F(LibAvH264Test, SliceThreadsDecodeEveryUnitAtOnce) {
    if (!test::x264Unavailable().empty()) GTEST_SKIP() << test::x264Unavailable();
    const Stream& stream = streamOf(Kind::High420, 1280, 720, 6, 4);
    auto decoder = openDecoder(stream, COLOR_FORMAT_YUV420P, 4);
    const AVCodecContext* context = decoder->getCodecContext();
    ASSERT_NE(nullptr, context);
    EXPECT_EQ(FF_THREAD_SLICE, context->active_thread_type);
    EXPECT_NE(0, context->flags & AV_CODEC_FLAG_LOW_DELAY);
    for (std::size_t i = 0; i < stream.accessUnits.size(); ++i) {
        SCOPED_TRACE("unit " + std::to_string(i));
        FrameHolder held;
        ASSERT_EQ(DecodeResult::Picture, decodeUnit(*decoder, stream.accessUnits[i], held));
        expectPlanesMatch(stream.pictures[i], Kind::High420, *held.frame);
    }
}

// The parameter sets of the first unit alone, and the rest of it.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> splitBeforeIdr(const std::vector<uint8_t>& unit) {
    for (std::size_t i = 0; i + 4 < unit.size(); ++i) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 0 && unit[i + 3] == 1 && (unit[i + 4] & 0x1f) == 5)
            return {std::vector<uint8_t>(unit.begin(), unit.begin() + static_cast<std::ptrdiff_t>(i)),
                    std::vector<uint8_t>(unit.begin() + static_cast<std::ptrdiff_t>(i), unit.end())};
    }
    return {};
}

TEST_F(LibAvH264Test, UnitsWithoutAPictureAreToldApartFromErrors) {
    const Stream& stream = streamOf(Kind::Baseline, 320, 240, 6);
    const std::vector<uint8_t> parameterSets = splitBeforeIdr(stream.accessUnits[0]).first;
    ASSERT_FALSE(parameterSets.empty());
    auto decoder = openDecoder(stream, COLOR_FORMAT_YUV420P);
    test::CapturingLogger log("debug");

    // Joining the stream after its IDR: FFmpeg takes the units but holds
    // their pictures back until it has a picture to start from.
    std::vector<uint8_t> joined = parameterSets;
    joined.insert(joined.end(), stream.accessUnits[1].begin(), stream.accessUnits[1].end());
    FrameHolder held;
    EXPECT_EQ(DecodeResult::NoPicture, decodeUnit(*decoder, joined, held));
    EXPECT_EQ(nullptr, held.frame);
    EXPECT_TRUE(log.has("DD", "Error receiving frame from decoder while decoding frame 0, size " +
                                  std::to_string(joined.size()) + " got -11"))
        << log.text();
    EXPECT_EQ(DecodeResult::NoPicture, decodeUnit(*decoder, stream.accessUnits[2], held));
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE("unit " + std::to_string(i));
        FrameHolder next;
        ASSERT_EQ(DecodeResult::Picture, decodeUnit(*decoder, stream.accessUnits[i], next));
        expectPlanesMatch(stream.pictures[i], Kind::Baseline, *next.frame);
    }
    EXPECT_EQ(5, decoder->getDecodedFrameCount());

    // Parameter sets alone are no picture FFmpeg can start: an error, which
    // leaves the count.
    log.clear();
    FrameHolder again;
    EXPECT_EQ(DecodeResult::Error, decodeUnit(*decoder, parameterSets, again));
    EXPECT_EQ(nullptr, again.frame);
    EXPECT_TRUE(log.has("DD", "Error sending a packet to decoder while decoding frame 5, size " +
                                  std::to_string(parameterSets.size()) + " got " +
                                  std::to_string(AVERROR_INVALIDDATA)))
        << log.text();
    EXPECT_EQ(5, decoder->getDecodedFrameCount());
}

TEST_F(LibAvH264Test, UnusableCallsAreErrorsAndGiveTheFrameBack) {
    const Stream& stream = streamOf(Kind::Baseline, 320, 240, 1);
    const std::vector<uint8_t>& unit = stream.accessUnits[0];
    const int32_t length = static_cast<int32_t>(unit.size());
    test::CapturingLogger log("debug");
    {
        auto decoder = openDecoder(stream, COLOR_FORMAT_YUV420P);
        log.clear();
        VideoFrame* frame = decoder->allocFrame(COLOR_FORMAT_YUV420P);
        EXPECT_EQ(DecodeResult::Error, decoder->decode(unit.data(), 0, frame));
        EXPECT_EQ(nullptr, frame);
        EXPECT_EQ("", log.text());  // an empty unit reaches no FFmpeg call and writes nothing

        frame = decoder->allocFrame(COLOR_FORMAT_YUV420P);
        EXPECT_EQ(DecodeResult::Error, decoder->decode(nullptr, length, frame));
        EXPECT_EQ(nullptr, frame);

        frame = nullptr;  // allocFrame failed
        EXPECT_EQ(DecodeResult::Error, decoder->decode(unit.data(), length, frame));
        EXPECT_TRUE(log.has("DD", "LibAVH264: No FFmpeg frame to decode into")) << log.text();

        // A pooled frame is not an FFmpeg frame: it goes back to its pool.
        frame = DecodedFrameAllocator::instance().allocFrame(COLOR_FORMAT_YUV420P, 320, 240);
        ASSERT_NE(nullptr, frame);
        EXPECT_EQ(DecodeResult::Error, decoder->decode(unit.data(), length, frame));
        EXPECT_EQ(nullptr, frame);
        EXPECT_EQ(0, decoder->getDecodedFrameCount());

        // The decoder still decodes after all that.
        FrameHolder held;
        EXPECT_EQ(DecodeResult::Picture, decodeUnit(*decoder, unit, held));

        // Nothing to convert in a frame without a picture, or a foreign one.
        FrameHolder empty(decoder->allocFrame(COLOR_FORMAT_YUV420P));
        EXPECT_EQ(nullptr, decoder->convert(*empty.frame));
        FrameHolder pooled(DecodedFrameAllocator::instance().allocFrame(COLOR_FORMAT_YUV420P, 320, 240));
        EXPECT_EQ(nullptr, decoder->convert(*pooled.frame));
    }
    // Never set up: every unit is an error.
    StreamDecoderLibAVH264 closed(320, 240, COLOR_FORMAT_YUV420P, {0, 0}, 8);
    log.clear();
    VideoFrame* frame = closed.allocFrame(COLOR_FORMAT_YUV420P);
    EXPECT_EQ(DecodeResult::Error, closed.decode(unit.data(), length, frame));
    EXPECT_EQ(nullptr, frame);
    EXPECT_TRUE(log.has("CC", "LibAVH264: Decoder not initialized")) << log.text();
}

TEST_F(LibAvH264Test, CutStreamAndRandomBytesDoNotStopTheNextIdr) {
    const Stream& stream = streamOf(Kind::Baseline, 320, 240, 4);
    auto decoder = openDecoder(stream, COLOR_FORMAT_RGB24);
    test::CapturingLogger quiet("warning");
    std::vector<std::vector<uint8_t>> units;
    for (const auto& unit : stream.accessUnits)
        units.emplace_back(unit.begin(), unit.begin() + static_cast<std::ptrdiff_t>(unit.size() / 2));
    std::mt19937 random(20261229);
    for (int n = 0; n < 40; ++n) {
        std::vector<uint8_t> bytes(1 + random() % 4000);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        if (n % 2 == 0) bytes[0] = bytes[1] = bytes[2] = 0, bytes[3] = 1;  // looks like a NAL unit
        units.push_back(std::move(bytes));
    }
    int errors = 0;
    for (const auto& unit : units) {
        FrameHolder held;
        const DecodeResult result = decodeUnit(*decoder, unit, held);
        if (result == DecodeResult::Picture) {
            ASSERT_NE(nullptr, held.frame);
            EXPECT_EQ(COLOR_FORMAT_RGB24, held.frame->getColorFormat());
        } else {
            EXPECT_EQ(nullptr, held.frame);
            errors += result == DecodeResult::Error;
        }
    }
    EXPECT_GT(errors, 0);
    // The stream's IDR unit brings the pictures back.
    FrameHolder held;
    ASSERT_EQ(DecodeResult::Picture, decodeUnit(*decoder, stream.accessUnits[0], held));
    expectRgbMatches(stream.pictures[0], Kind::Baseline, *held.frame);
}

TEST_F(LibAvH264Test, StreamColourFormatsGiveTheScalerSourceFormat) {
    test::CapturingLogger log("debug");
    const struct {
        int32_t streamColorFormat;
        int expected;
    } cases[] = {{COLOR_FORMAT_YUV420P, AV_PIX_FMT_YUV420P},
                 {COLOR_FORMAT_YUV444P, AV_PIX_FMT_YUV444P},
                 {COLOR_FORMAT_RGB24, AV_PIX_FMT_GBRP},
                 {COLOR_FORMAT_NV12, AV_PIX_FMT_YUV420P}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.streamColorFormat);
        StreamDecoderLibAVH264 decoder(64, 64, COLOR_FORMAT_RGB24, {0, c.streamColorFormat}, 8);
        EXPECT_EQ(c.expected, decoder.getAvPixelFormat());
        EXPECT_TRUE(decoder.prepareConversion());
    }
    // Once for each of the two calls with NV12, and for no other format.
    for (const std::string& line : log.matching("Unsupported color format"))
        EXPECT_EQ("LibAVH264: Unsupported color format found 'NV12'", line);
    EXPECT_EQ(2, log.count("LibAVH264: Unsupported color format found 'NV12'")) << log.text();
    // No scaler for a size libswscale refuses.
    StreamDecoderLibAVH264 empty(0, 0, COLOR_FORMAT_RGB24, {0, 0}, 8);
    EXPECT_FALSE(empty.prepareConversion());
}

// Destroyed decoders' FFmpeg objects are freed by the destruction of a later
// decoder more than two seconds after them, on a 64-bit clock. Times grow
// from case to case, beyond every earlier entry, so each case starts with a
// list whose older entries its first retirement frees.
std::atomic<uint64_t> fakeNow{0};
uint64_t fakeClock() { return fakeNow.load(); }

TEST_F(LibAvH264Test, RetiredObjectsAreFreedMoreThanTwoSecondsLater) {
    RetiredLibAvContexts& list = RetiredLibAvContexts::instance();
    const int64_t base1 = int64_t{1} << 40;
    const int64_t wrap = int64_t{1} << 41;  // a multiple of 2^32: a 32-bit clock reads 0 here
    const struct {
        const char* name;
        std::vector<int64_t> times;
        std::vector<int64_t> kept;  // newest first
    } cases[] = {
        {"A, B 500 ms later, C 2500 ms later", {base1, base1 + 500, base1 + 2500}, {base1 + 2500, base1 + 500}},
        {"exactly 2000 ms apart", {base1 + 100000, base1 + 102000}, {base1 + 102000, base1 + 100000}},
        {"2001 ms apart", {base1 + 200000, base1 + 202001}, {base1 + 202001}},
        {"across a 32-bit wrap", {wrap - 1000, wrap + 1500}, {wrap + 1500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int64_t t : c.times) list.retire(nullptr, nullptr, nullptr, t);
        EXPECT_EQ(c.kept, list.retireTimes());
    }

    // Real decoders through their destructors, with the clock put in.
    setLibAvRetireClock(&fakeClock);
    const Stream& stream = streamOf(Kind::Baseline, 320, 240, 1);
    test::CapturingLogger log("debug");
    const int64_t base2 = int64_t{1} << 42;
    {
        auto a = openDecoder(stream, COLOR_FORMAT_RGB24);
        auto b = openDecoder(stream, COLOR_FORMAT_RGB24);
        FrameHolder held;
        ASSERT_EQ(DecodeResult::Picture, decodeUnit(*a, stream.accessUnits[0], held));  // a has a scaler too
        fakeNow = static_cast<uint64_t>(base2);
        a.reset();
        EXPECT_EQ(std::vector<int64_t>{base2}, list.retireTimes());
        fakeNow = static_cast<uint64_t>(base2 + 2001);
        b.reset();  // frees a's codec context, packet and scaler
        EXPECT_EQ(std::vector<int64_t>{base2 + 2001}, list.retireTimes());
    }
    setLibAvRetireClock(nullptr);
    EXPECT_EQ(2, log.count("LibAVH264: Cleaning LibAV data structures")) << log.text();
}

// The conversion-time report comes every 50 conversions of all decoders;
// its mean is -1 while fewer than 50 conversions followed the last decoder's
// construction.
TEST_F(LibAvH264Test, ConversionTimesAreReportedEveryFiftyConversions) {
    const Stream& stream = streamOf(Kind::Baseline, 64, 64, 1);
    auto first = openDecoder(stream, COLOR_FORMAT_YUV420P);
    FrameHolder picture;
    ASSERT_EQ(DecodeResult::Picture, decodeUnit(*first, stream.accessUnits[0], picture));
    auto convertTimes = [&picture](StreamDecoderLibAV& decoder, int n) {
        for (int i = 0; i < n; ++i) {
            FrameHolder rgb(decoder.convert(*picture.frame));
            ASSERT_NE(nullptr, rgb.frame);
        }
    };
    int32_t pending = 0;
    {
        std::lock_guard<std::mutex> lock(libAvConversionMutex);
        pending = LIBAV_CONVERSION_REPORT_INTERVAL - libAvConversionTime.reportCounter;
    }
    convertTimes(*first, pending);  // up to a report point

    test::CapturingLogger log("debug");
    auto reports = [&log] { return log.matching(": avg colorConv "); };
    auto second = openDecoder(stream, COLOR_FORMAT_YUV420P);
    convertTimes(*second, 49);
    EXPECT_TRUE(reports().empty()) << log.text();
    convertTimes(*second, 1);
    ASSERT_EQ(1u, reports().size()) << log.text();
    const std::string report = reports()[0];
    EXPECT_EQ(0u, report.rfind("LibAVH264: avg colorConv ", 0)) << report;
    EXPECT_EQ(std::string::npos, report.find("-1.000000")) << report;
    EXPECT_NE(std::string::npos, report.find(", min/max ")) << report;
    {
        // Reporting starts the extremes afresh.
        std::lock_guard<std::mutex> lock(libAvConversionMutex);
        EXPECT_EQ(0.0, libAvConversionTime.max);
        EXPECT_EQ(2147483647.0, libAvConversionTime.min);
    }

    convertTimes(*second, 30);
    auto third = openDecoder(stream, COLOR_FORMAT_YUV420P);
    convertTimes(*third, 19);
    EXPECT_EQ(1u, reports().size());
    convertTimes(*third, 1);
    ASSERT_EQ(2u, reports().size()) << log.text();
    EXPECT_NE(std::string::npos, reports()[1].find("avg colorConv -1.000000, min/max ")) << reports()[1];
}

// Two screens decoding at once, each on its own thread with its own decoder,
// converting and retiring into the shared statistics and list.
TEST_F(LibAvH264Test, TwoDecoderThreadsAtOnce) {
    const Stream& baseline = streamOf(Kind::Baseline, 352, 288, 4);
    const bool x264 = test::x264Unavailable().empty();
    const Stream& other = x264 ? streamOf(Kind::High444, 352, 288, 4) : baseline;
    test::CapturingLogger quiet("warning");
    std::atomic<int> wrong{0};
    auto run = [&wrong](const Stream* stream, int32_t outFormat) {
        for (int round = 0; round < 3; ++round) {
            StreamDecoderLibAVH264 decoder(stream->width, stream->height, outFormat, specOf(stream->kind), 8);
            if (!decoder.setupEncoder()) ++wrong;
            for (const auto& unit : stream->accessUnits) {
                FrameHolder held;
                if (decodeUnit(decoder, unit, held) != DecodeResult::Picture) {
                    ++wrong;
                    continue;
                }
                FrameHolder rgb(outFormat == COLOR_FORMAT_RGB24 ? nullptr : decoder.convert(*held.frame));
                const VideoFrame* out = rgb.frame ? rgb.frame : held.frame;
                if (out->getColorFormat() != COLOR_FORMAT_RGB24 || out->getWidth() != stream->width) ++wrong;
            }
        }
    };
    std::thread one(run, &baseline, COLOR_FORMAT_YUV420P);
    std::thread two(run, &other, COLOR_FORMAT_RGB24);
    one.join();
    two.join();
    EXPECT_EQ(0, wrong.load());
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A parameter set may announce any picture size: one that no frame of the
// client can hold is refused when FFmpeg asks for the pixel format, before it
// allocates for the picture (a few stream bytes could otherwise make it take
// gigabytes), and otherwise the software format FFmpeg offers last is taken.
TEST(LibAvH264PictureLimits, SizesNoFrameCanHoldAreRefusedBeforeFFmpegAllocates) {
    const AVPixelFormat offered[] = {AV_PIX_FMT_VAAPI, AV_PIX_FMT_VDPAU, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    struct Case {
        int width;
        int height;
        AVPixelFormat expected;
    };
    for (const Case c : {Case{1920, 1088, AV_PIX_FMT_YUV420P}, Case{16, 16, AV_PIX_FMT_YUV420P},
                         Case{MAX_FRAME_DIMENSION, MAX_FRAME_DIMENSION, AV_PIX_FMT_YUV420P},
                         Case{MAX_FRAME_DIMENSION + 16, 1888, AV_PIX_FMT_NONE}, Case{123152, 1888, AV_PIX_FMT_NONE},
                         Case{64, MAX_FRAME_DIMENSION + 16, AV_PIX_FMT_NONE}, Case{0, 48, AV_PIX_FMT_NONE}}) {
        AVCodecContext context{};
        context.coded_width = c.width;
        context.coded_height = c.height;
        EXPECT_EQ(c.expected, StreamDecoderLibAVH264::pictureFormatWithinLimits(&context, offered))
            << c.width << "x" << c.height;
    }
    const AVPixelFormat none[] = {AV_PIX_FMT_NONE};
    AVCodecContext context{};
    context.coded_width = 64;
    context.coded_height = 48;
    EXPECT_EQ(AV_PIX_FMT_NONE, StreamDecoderLibAVH264::pictureFormatWithinLimits(&context, none));
}

}  // namespace
}  // namespace orv
