// The render window's cost per frame on this machine's OpenGL: the time from
// renderFrame to the end of the paint (upload, draw, glFinish, and the
// window's composition) for a 1920x1080 YUV420p frame, converted to RGB on
// the GPU, and for an RGB24 frame, beside the CPU conversion of the same
// frame and the CPU conversion followed by the RGB24 paint.
// Needs an X display (DISPLAY) with OpenGL.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSurfaceFormat>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

BenchWidget* window = nullptr;

void prefillPool(int32_t code) {
    // The pool hands back its most recent frames: fill the few a stream uses.
    orv::VideoFrame* frames[4];
    for (auto& f : frames) {
        f = poolFrame(code);
        fill(*static_cast<orv::DecodedVideoFrame*>(f));
    }
    for (auto& f : frames) orv::VideoFrame::release(f);
}

void renderAndPaint(int32_t code, benchmark::State& state) {
    prefillPool(code);
    const long before = window->paints;
    for (auto _ : state) {
        window->renderFrame(poolFrame(code));
        window->update();
        QApplication::processEvents();
    }
    state.counters["paints_per_frame"] =
        static_cast<double>(window->paints - before) / static_cast<double>(state.iterations());
    window->deactivate();
    window->active.store(true);
}

void BM_GlPaintYuv420p1080p(benchmark::State& state) { renderAndPaint(orv::COLOR_FORMAT_YUV420P, state); }
void BM_GlPaintRgb24_1080p(benchmark::State& state) { renderAndPaint(orv::COLOR_FORMAT_RGB24, state); }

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

void BM_CpuConvertThenGlPaintRgb24_1080p(benchmark::State& state) {
    orv::DecodedVideoFrame* yuv = poolFrame(orv::COLOR_FORMAT_YUV420P);
    fill(*yuv);
    for (auto _ : state) {
        orv::DecodedVideoFrame* rgb = poolFrame(orv::COLOR_FORMAT_RGB24);
        orv::convertYuv420pToRgb24(yuv->getPlane0(), yuv->getPlane1(), yuv->getPlane2(),
                                   yuv->getLinesize0(), yuv->getLinesize1(), kWidth, kHeight,
                                   rgb->getPlane0());
        window->renderFrame(rgb);
        window->update();
        QApplication::processEvents();
    }
    window->deactivate();
    window->active.store(true);
    orv::VideoFrame* back = yuv;
    orv::VideoFrame::release(back);
}

}  // namespace

BENCHMARK(BM_GlPaintYuv420p1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlPaintRgb24_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpuConvertYuv420pToRgb24_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpuConvertThenGlPaintRgb24_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    // The render mode of the run: ORV_BENCH_RENDER_MODE "quads" or "normal" (default).
    const char* mode = std::getenv("ORV_BENCH_RENDER_MODE");
    orv::configOpenGLRenderMode.setValue(mode != nullptr ? mode : "normal");
    BenchWidget widget;
    widget.QWidget::resize(kWidth, kHeight);
    widget.show();
    while (!widget.isValid() || widget.windowHandle() == nullptr || !widget.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    widget.setViewport(0, 0, kWidth, kHeight);
    widget.active.store(true);
    window = &widget;
    benchmark::RunSpecifiedBenchmarks();
    window = nullptr;
    return 0;
}
