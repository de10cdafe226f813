#include "client/NativeClient/core/OrvCanvas.h"

#include "client/NativeClient/video/NativeClientVideoFrame.h"

namespace orv {

OrvCanvas::OrvCanvas(int32_t width, int32_t height)
    : width(width), height(height),
      frameMutexes_{std::make_unique<OrvMutex>(), std::make_unique<OrvMutex>()} {}

OrvCanvas::~OrvCanvas() = default;

void OrvCanvas::renderFrame(DecodedVideoFrame* frame) {
    // The frame is ours now: a canvas that does not draw must still give it
    // back, or every frame handed to it would be lost to its pool.
    VideoFrame* owned = frame;
    VideoFrame::release(owned);
}

std::string OrvCanvas::name() const { return "OrvCanvas"; }

void OrvCanvas::setScreenId(int32_t id) { screenId.store(id); }

bool OrvCanvas::resize(int32_t, int32_t) { return false; }

}  // namespace orv
