#include "support/FakeCanvas.h"

#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"

namespace orv::test {

FakeCanvas::FakeCanvas(int32_t id, std::atomic<int>* destroyed) : OrvCanvas(0, 0), destroyed_(destroyed) {
    OrvCanvas::setScreenId(id);
}

FakeCanvas::~FakeCanvas() {
    if (destroyed_ != nullptr) destroyed_->fetch_add(1);
}

bool FakeCanvas::supportsFormat(int32_t colorFormat) { return colorFormat == COLOR_FORMAT_RGB24; }

std::string FakeCanvas::name() const { return "FakeCanvas_" + std::to_string(screenId.load()); }

void FakeCanvas::setScreenId(int32_t id) {
    OrvCanvas::setScreenId(id);
    idChanges.fetch_add(1);
}

bool FakeCanvas::resize(int32_t newWidth, int32_t newHeight) {
    width.store(newWidth);
    height.store(newHeight);
    return true;
}

void FakeCanvas::deactivate() {
    OrvScopedLock lock(&frameMutex(0));
    active.store(false);
}

}  // namespace orv::test
