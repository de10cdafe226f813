// The render window's cost per frame on this machine's OpenGL: the time from
// renderFrame to the end of the paint (upload, draw, glFinish, and the
// window's composition) for a 1920x1080 YUV420p frame, converted to RGB by
// the shader, and for an RGB24 frame, beside the CPU conversion of the same
// frame and the CPU conversion followed by the RGB24 paint. Every paint row
// runs in both render modes, each in a window of its own made for it: "quads"
// (the client's default) first, then "normal".
// Needs an X display (DISPLAY) with OpenGL.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QApplication>
#include <QSurfaceFormat>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "client/NativeClient/video/NativeClientYuvConvert.h"
#include "client/gl/ClientGLWidget.h"
#include "common/config/ClientSettings.h"
#include "common/core/OrvLogger.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

orv::DecodedVideoFrame* poolFrame(int32_t code) {
    return static_cast<orv::DecodedVideoFrame*>(
        orv::DecodedFrameAllocator::instance().allocFrame(code, kWidth, kHeight));
}

// Camera-like content in every plane; a pooled frame keeps it when reused.
void fill(orv::DecodedVideoFrame& frame) {
    for (int p = 0; p < 3; ++p) {
        uint8_t* plane = p == 0 ? frame.getPlane0() : (p == 1 ? frame.getPlane1() : frame.getPlane2());
        const std::size_t bytes = frame.planeBytes(p);
        for (std::size_t i = 0; i < bytes; ++i) plane[i] = static_cast<uint8_t>((i * 7 + (i >> 11) * 3) & 0xFF);
    }
}

// Counts the paints that reached the drawing, so a run shows it drew.
class BenchWidget : public ClientGLWidget {
public:
    BenchWidget() : ClientGLWidget(false) {}
    long paints = 0;

protected:
    void paintGL() override {
        ++paints;
        ClientGLWidget::paintGL();
    }
};

// The window of the running rows, made for their render mode (the mode is
// read once, when the window's OpenGL is set up).
std::unique_ptr<BenchWidget> window;
std::string windowMode;

bool showWindow(const std::string& mode) {
    if (window && windowMode == mode) return true;
    window.reset();
    orv::configOpenGLRenderMode.setValue(mode);
    window = std::make_unique<BenchWidget>();
    windowMode = mode;
    window->QWidget::resize(kWidth, kHeight);
    window->show();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!window->isValid() || window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Let the first paints and the view's set-up pass before anything is timed.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < settled) QApplication::processEvents(QEventLoop::AllEvents, 10);
    window->setViewport(0, 0, kWidth, kHeight);
    window->active.store(true);
    return window->isQuadsMode() == (mode == "quads");
}

// CPU time of the whole process (llvmpipe rasterises in threads of its own).
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void prefillPool(int32_t code) {
    // The pool hands back its most recent frames: fill the few a stream uses.
    orv::VideoFrame* frames[4];
    for (auto& f : frames) {
        f = poolFrame(code);
        fill(*static_cast<orv::DecodedVideoFrame*>(f));
    }
    for (auto& f : frames) orv::VideoFrame::release(f);
}

// Hands the frame over and runs the GUI thread's events until the window has
// painted it, as the client does: renderFrame queues the repaint itself.
bool handOverAndPaint(orv::DecodedVideoFrame* frame) {
    const long target = window->paints + 1;
    window->renderFrame(frame);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (window->paints < target) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// Runs the rows' loop in the mode's window; `frameFor` gives each
// iteration's frame (converted in the loop when it is the CPU path).
template <typename FrameFor>
void paintLoop(benchmark::State& state, const std::string& mode, FrameFor frameFor) {
    if (!showWindow(mode)) {
        state.SkipWithError("the window did not show in its render mode");
        return;
    }
    const long before = window->paints;
    const double cpu0 = processCpuMs();
    for (auto _ : state) {
        if (!handOverAndPaint(frameFor())) {
            state.SkipWithError("the window did not paint");
            break;
        }
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["paints_per_frame"] = static_cast<double>(window->paints - before) / frames;
    state.counters["process_cpu_ms"] = (processCpuMs() - cpu0) / frames;
    window->deactivate();
    window->active.store(true);
}

void paintPooled(benchmark::State& state, const std::string& mode, int32_t code) {
    prefillPool(code);
    paintLoop(state, mode, [code] { return poolFrame(code); });
}

void BM_CpuConvertYuv420pToRgb24_1080p(benchmark::State& state) {
    orv::DecodedVideoFrame* yuv = poolFrame(orv::COLOR_FORMAT_YUV420P);
    fill(*yuv);
    std::vector<uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        orv::convertYuv420pToRgb24(yuv->getPlane0(), yuv->getPlane1(), yuv->getPlane2(),
                                   yuv->getLinesize0(), yuv->getLinesize1(), kWidth, kHeight, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
    }
    orv::VideoFrame* back = yuv;
    orv::VideoFrame::release(back);
}

void cpuConvertThenPaint(benchmark::State& state, const std::string& mode) {
    orv::DecodedVideoFrame* yuv = poolFrame(orv::COLOR_FORMAT_YUV420P);
    fill(*yuv);
    paintLoop(state, mode, [yuv] {
        orv::DecodedVideoFrame* rgb = poolFrame(orv::COLOR_FORMAT_RGB24);
        orv::convertYuv420pToRgb24(yuv->getPlane0(), yuv->getPlane1(), yuv->getPlane2(),
                                   yuv->getLinesize0(), yuv->getLinesize1(), kWidth, kHeight,
                                   rgb->getPlane0());
        return rgb;
    });
    orv::VideoFrame* back = yuv;
    orv::VideoFrame::release(back);
}

void registerBenchmarks() {
    for (const std::string mode : {"quads", "normal"}) {
        benchmark::RegisterBenchmark(("BM_GlPaintYuv420p1080p/" + mode).c_str(),
                                     [mode](benchmark::State& s) { paintPooled(s, mode, orv::COLOR_FORMAT_YUV420P); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_GlPaintRgb24_1080p/" + mode).c_str(),
                                     [mode](benchmark::State& s) { paintPooled(s, mode, orv::COLOR_FORMAT_RGB24); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_CpuConvertThenGlPaintRgb24_1080p/" + mode).c_str(),
                                     [mode](benchmark::State& s) { cpuConvertThenPaint(s, mode); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("BM_CpuConvertYuv420pToRgb24_1080p", BM_CpuConvertYuv420pToRgb24_1080p)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "gl_render_bench needs an X display (DISPLAY)\n");
        return 1;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setVersion(2, 1);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication app(argc, argv);
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    window.reset();
    return 0;
}
