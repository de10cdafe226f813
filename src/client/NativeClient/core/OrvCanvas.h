#pragma once

// The render target of the video path: the window a remote screen's decoder
// hands its decoded frames to, and through which the screen session and the
// canvas registry manage that window without knowing what kind it is.
//
// Ownership: whoever creates a canvas owns it; the registry only stores
// pointers. A frame passed to renderFrame belongs to the canvas from then on;
// the canvas gives every frame it replaces or drops back to its allocator.
//
// Double buffer: an implementation keeps two frame slots, each guarded by one
// of frameMutex(0) and frameMutex(1). renderFrame locks the slot written next,
// swaps the new frame in, makes the other slot the next one, unlocks and gives
// the old frame back; the painter locks the slot not written next and draws
// it while `active` is set; deactivate clears `active` under frameMutex(0),
// then empties slot 0 and slot 1, each under its own mutex.
//
// Threading: decoder and colour-conversion threads call supportsFormat,
// renderFrame, refreshScreen and deactivate and set `active`; screen-session
// threads call clearScreen and deleteObject; the GUI thread, the server-proxy
// thread and the central event thread call setScreenId (the latter two under
// the registry's lock, so an override must not wait for another thread
// there). Window work of clearScreen, refreshScreen, resize and deleteObject
// is handed to the window's own thread and the call returns at once. The
// fields are atomics, so any thread may read them.

#include "common/core/OrvMutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace orv {

class DecodedVideoFrame;

class OrvCanvas {
public:
    // Screen ids with a meaning for the registry's callers.
    static constexpr int32_t FIRST_WINDOW_ID = -1;   // the main window
    static constexpr int32_t PARKED_WINDOW_ID = -42; // the main window put aside

    // Stores the size; screenId -1, not active, both slot mutexes created.
    OrvCanvas(int32_t width, int32_t height);
    // Destroys the slot mutexes; gives back no frames (an implementation
    // releases its own in its destructor or in deactivate).
    virtual ~OrvCanvas();
    OrvCanvas(const OrvCanvas&) = delete;
    OrvCanvas& operator=(const OrvCanvas&) = delete;

    // True when frames of that colour-format code can be drawn as they are.
    virtual bool supportsFormat(int32_t colorFormat) = 0;
    // Hands over one frame (the canvas owns it from now on) and returns
    // without waiting for it to be drawn. The base keeps nothing: it gives
    // the frame straight back to its allocator. Null is ignored.
    virtual void renderFrame(DecodedVideoFrame* frame);
    // The name for log lines; "OrvCanvas" in the base.
    virtual std::string name() const;
    // Stores the id in `screenId` (an override must do so too: the registry
    // files a canvas under that field) and may react to the change.
    virtual void setScreenId(int32_t id);
    // Clears the picture.
    virtual void clearScreen() = 0;
    // Redraws the window.
    virtual void refreshScreen() = 0;
    // An implementation that accepts the size stores it and answers true;
    // the base changes nothing and answers false.
    virtual bool resize(int32_t newWidth, int32_t newHeight);
    // Disposes of the canvas; the caller does not use the pointer again.
    virtual void deleteObject() = 0;
    // Stops drawing: clears `active` under frameMutex(0), then gives back the
    // frames of both slots, each under its own mutex.
    virtual void deactivate() = 0;

    // The mutex of frame slot 0 or 1.
    OrvMutex& frameMutex(int slot) const { return *frameMutexes_[slot & 1]; }

    std::atomic<int32_t> width;
    std::atomic<int32_t> height;
    // The remote screen shown; -1 and -42 are the special ids above.
    std::atomic<int32_t> screenId{FIRST_WINDOW_ID};
    // Set by the screen's decoder once it is initialised; drawn only while set.
    std::atomic<bool> active{false};

private:
    std::unique_ptr<OrvMutex> frameMutexes_[2];
};

}  // namespace orv
