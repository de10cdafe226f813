#include "support/X264TestStream.h"

#include "support/TempDir.h"

#include <Poco/Exception.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace orv {
namespace test {

namespace {

// Runs ffmpeg with the arguments (no shell); its exit code, and its output in `output`.
int runFfmpeg(const std::vector<std::string>& arguments, std::string& output) {
    try {
        Poco::Pipe outPipe;
        Poco::Process::Args args(arguments.begin(), arguments.end());
        Poco::ProcessHandle handle = Poco::Process::launch("ffmpeg", args, nullptr, &outPipe, &outPipe);
        Poco::PipeInputStream in(outPipe);
        output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return handle.wait();
    } catch (const Poco::Exception& e) {
        output = e.displayText();
        return -1;
    }
}

uint8_t clampByte(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

}  // namespace

std::string x264Unavailable() {
    static const std::string reason = [] {
        std::string output;
        if (runFfmpeg({"-hide_banner", "-encoders"}, output) != 0)
            return std::string("the ffmpeg command cannot be run (Debian package ffmpeg)");
        if (output.find(" libx264 ") == std::string::npos || output.find(" libx264rgb ") == std::string::npos)
            return std::string("the ffmpeg command lacks libx264 or libx264rgb");
        return std::string();
    }();
    return reason;
}

PlanarPicture makePlanarPicture(X264StreamKind kind, int width, int height, int index) {
    PlanarPicture picture;
    picture.width = width;
    picture.height = height;
    const bool subsampled = kind == X264StreamKind::High420 || kind == X264StreamKind::High420Full;
    picture.chromaWidth = subsampled ? (width + 1) / 2 : width;
    picture.chromaHeight = subsampled ? (height + 1) / 2 : height;
    const bool fullSwing = kind == X264StreamKind::LosslessRgb || kind == X264StreamKind::High420Full;
    const int square = std::max(8, std::min(width, height) / 6);
    const int squareX = (index * 13) % std::max(1, width - square);
    const int squareY = (index * 7) % std::max(1, height - square);
    for (int p = 0; p < 3; ++p) {
        const int w = picture.planeWidth(p);
        const int h = picture.planeHeight(p);
        const int scale = subsampled && p > 0 ? 2 : 1;
        picture.planes[p].resize(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int fx = x * scale, fy = y * scale;
                int value;
                if (p == 0) {
                    value = 16 + (fx * 160) / std::max(1, width) + (fy * 40) / std::max(1, height);
                    if (fx >= squareX && fx < squareX + square && fy >= squareY && fy < squareY + square)
                        value = 225;
                    else if ((fy / 16) % 6 == 1 && ((fx + index * 2) / 8) % 3 == 0)
                        value = 40;
                } else {
                    // Each chroma plane has a gradient of its own and, at full
                    // resolution, fine stripes only 4:4:4 can carry.
                    value = 128 + (p == 1 ? (fx * 80) / std::max(1, width) : (fy * 80) / std::max(1, height)) -
                            40 + (index % 8);
                    if (!subsampled && (fx / 2 + p) % 5 == 0) value += 24;
                }
                if (fullSwing) value = (value - 16) * 255 / 219;
                picture.planes[p][static_cast<std::size_t>(y) * w + x] = clampByte(value);
            }
        }
    }
    return picture;
}

std::vector<std::vector<uint8_t>> splitAtAccessUnitDelimiters(const std::vector<uint8_t>& stream) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && (stream[i + 3] & 0x1f) == 9)
            starts.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
    }
    std::vector<std::vector<uint8_t>> units;
    for (std::size_t n = 0; n < starts.size(); ++n) {
        const std::size_t end = n + 1 < starts.size() ? starts[n + 1] : stream.size();
        units.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(starts[n]),
                           stream.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return units;
}

X264TestStream makeX264TestStream(X264StreamKind kind, int width, int height, int frameCount, int threads) {
    X264TestStream stream;
    stream.kind = kind;
    stream.width = width;
    stream.height = height;
    TempDir dir;
    const std::string input = dir.file("in.raw");
    const std::string output = dir.file("out.h264");
    {
        std::ofstream raw(input, std::ios::binary);
        for (int i = 0; i < frameCount; ++i) {
            PlanarPicture picture = makePlanarPicture(kind, width, height, i);
            if (kind == X264StreamKind::LosslessRgb) {
                // Packed R, G, B from the G, B, R planes.
                std::vector<uint8_t> packed(static_cast<std::size_t>(width) * height * 3);
                for (std::size_t at = 0; at < picture.planes[0].size(); ++at) {
                    packed[3 * at] = picture.planes[2][at];
                    packed[3 * at + 1] = picture.planes[0][at];
                    packed[3 * at + 2] = picture.planes[1][at];
                }
                raw.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
            } else {
                for (const auto& plane : picture.planes)
                    raw.write(reinterpret_cast<const char*>(plane.data()), static_cast<std::streamsize>(plane.size()));
            }
            stream.pictures.push_back(std::move(picture));
        }
        if (!raw) throw std::runtime_error("cannot write " + input);
    }

    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
                                      "-s", std::to_string(width) + "x" + std::to_string(height), "-r", "30"};
    const std::string x264Params = "aud=1:keyint=" + std::to_string(std::max(1, frameCount));
    switch (kind) {
        case X264StreamKind::High420:
            args.insert(args.end(), {"-pix_fmt", "yuv420p", "-i", input, "-c:v", "libx264", "-profile:v", "high",
                                     "-preset", "veryfast", "-qp", "12"});
            break;
        case X264StreamKind::High420Full:
            args.insert(args.end(), {"-pix_fmt", "yuvj420p", "-i", input, "-c:v", "libx264", "-profile:v", "high",
                                     "-preset", "veryfast", "-qp", "12"});
            break;
        case X264StreamKind::High444:
            args.insert(args.end(), {"-pix_fmt", "yuv444p", "-i", input, "-c:v", "libx264", "-profile:v",
                                     "high444", "-preset", "veryfast", "-qp", "12"});
            break;
        case X264StreamKind::LosslessRgb:
            args.insert(args.end(),
                        {"-pix_fmt", "rgb24", "-i", input, "-c:v", "libx264rgb", "-preset", "ultrafast", "-qp", "0"});
            break;
    }
    args.insert(args.end(), {"-tune", "zerolatency", "-threads", std::to_string(threads), "-x264-params",
                             x264Params, "-f", "h264", output});
    std::string log;
    if (runFfmpeg(args, log) != 0) throw std::runtime_error("ffmpeg failed: " + log);

    std::ifstream in(output, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stream.accessUnits = splitAtAccessUnitDelimiters(bytes);
    if (static_cast<int>(stream.accessUnits.size()) != frameCount)
        throw std::runtime_error("ffmpeg gave " + std::to_string(stream.accessUnits.size()) + " access units for " +
                                 std::to_string(frameCount) + " pictures");
    return stream;
}

double planePsnr(const uint8_t* reference, int referenceStride, const uint8_t* plane, int stride, int width,
                 int height) {
    double error = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = double(plane[static_cast<std::size_t>(y) * stride + x]) -
                             reference[static_cast<std::size_t>(y) * referenceStride + x];
            error += d * d;
        }
    const double mse = error / (double(width) * height);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace test
}  // namespace orv
