#pragma once

// The process-wide registry of canvases by screen id: where the windows and
// the video path meet. Windows are added under their `screenId`; the decoder
// of a remote screen takes its canvas out (retrieveCanvas), waiting for it
// when the window does not exist yet; relabelCanvas moves a window to another
// id once the server's number of screens is known. The registry stores
// pointers only: a retrieved canvas belongs to the retriever until it adds it
// back or disposes of it; only removeCanvas deletes a canvas.
//
// Ids: -1 the first window, -42 a parked window, 0 and up remote screens; the
// registry itself treats every id alike.
//
// A retrieval of an id without a canvas files a template (an entry without a
// canvas) and waits on it without the lock; an add under that id fills the
// template and wakes the retrieval. A retrieval that times out leaves the
// template, so a later add fills it and the next retrieval returns at once.
//
// Threading: every function may be called from any thread. One recursive
// lock (canvasMapMutex) guards the map and every entry; retrieveCanvas waits
// between two holds of it; relabelCanvas calls the canvas's setScreenId while
// holding it. Entries stay alive while a retrieval waits on them, whatever
// happens to the map meanwhile.

#include <cstdint>

namespace orv {

class OrvCanvas;
class OrvMutex;

// How long a retrieval waits for a canvas by default, in milliseconds.
constexpr int CANVAS_WAIT_MS = 10000;

// The registry's lock; held by the caller of addCanvasUnlocked.
OrvMutex& canvasMapMutex();

// Files the canvas under its current `screenId`: true when it is registered
// (a new entry, or a template filled, which wakes its retrieval). False with
// an error line for null, for the canvas already filed there, and for an id
// that holds another canvas (nothing changes then).
bool addCanvas(OrvCanvas* canvas);
// addCanvas for a caller that holds canvasMapMutex.
bool addCanvasUnlocked(OrvCanvas* canvas);

// Takes the canvas of the id out of the registry. When the id has no entry,
// `wait` false answers null at once; `wait` true files a template. An existing
// template is waited for either way, up to `timeoutMs`. Null after a time-out
// (critical line), or when the entry was removed while waiting.
OrvCanvas* retrieveCanvas(int32_t screenId, bool wait, int timeoutMs = CANVAS_WAIT_MS);

// Moves the canvas filed under fromId to toId (setScreenId(toId), then filed
// afresh; a template under toId is filled and its retrieval wakes). False,
// with the registry unchanged, when fromId has no canvas or toId already
// holds one: the canvas then stays where it was, with its id.
bool relabelCanvas(int32_t fromId, int32_t toId);

// Removes the id's entry and deletes its canvas (in the calling thread).
// When a retrieval waits on the entry, that retrieval wakes and answers null.
// False when the id has no entry.
bool removeCanvas(int32_t screenId);

}  // namespace orv
