#include "client/NativeClient/core/NativeClientCanvasRegistry.h"

#include "client/NativeClient/core/OrvCanvas.h"
#include "common/core/OrvLogger.h"
#include "common/core/OrvMutex.h"

#include <Poco/Event.h>

#include <map>
#include <memory>
#include <string>

namespace orv {

namespace {

// The registry's lines carry the central event thread's name.
const std::string kLinePrefix = "NativeClient";

std::string idText(int32_t id) { return std::to_string(id); }

}  // namespace

// One registered id. Every field is guarded by canvasMapMutex.
class OrvCanvasListEntry {
public:
    OrvCanvasListEntry(OrvCanvas* canvas, int32_t screenId) : canvas(canvas), screenId(screenId) {
        ORV_LOG_TRACE("OrvCanvasListEntry created " + idText(screenId));
    }
    ~OrvCanvasListEntry() { ORV_LOG_TRACE("OrvCanvasListEntry deleted " + idText(screenId)); }
    OrvCanvasListEntry(const OrvCanvasListEntry&) = delete;
    OrvCanvasListEntry& operator=(const OrvCanvasListEntry&) = delete;

    OrvCanvas* canvas;  // null in a template
    const int32_t screenId;
    // Set once when a canvas is put in; a retrieval takes it. An auto-reset
    // event rather than a bounded semaphore: a second signal cannot fail.
    Poco::Event ready{Poco::Event::EVENT_AUTORESET};
    int waiters = 0;  // retrievals blocked on `ready` right now
    bool markedForDeletion = false;
};

namespace {

using EntryMap = std::map<int32_t, std::shared_ptr<OrvCanvasListEntry>>;

// Never destroyed: a decoder thread may still retrieve while the process exits.
OrvMutex& mapMutex() {
    static OrvMutex* mutex = new OrvMutex;
    return *mutex;
}

EntryMap& canvasMap() {
    static EntryMap* map = new EntryMap;
    return *map;
}

}  // namespace

OrvMutex& canvasMapMutex() { return mapMutex(); }

bool addCanvasUnlocked(OrvCanvas* canvas) {
    if (canvas == nullptr) {
        logError(kLinePrefix + ": Canvas is NULL");
        return false;
    }
    const int32_t id = canvas->screenId.load();
    ORV_LOG_DEBUG(kLinePrefix + ": Adding canvas " + idText(id));
    EntryMap& map = canvasMap();
    auto it = map.find(id);
    if (it == map.end()) {
        auto entry = std::make_shared<OrvCanvasListEntry>(canvas, id);
        map.emplace(id, entry);
        ORV_LOG_DEBUG(kLinePrefix + ": Added canvas " + idText(id));
        entry->ready.set();
        return true;
    }
    OrvCanvasListEntry& entry = *it->second;
    if (entry.canvas == canvas) {
        logError(kLinePrefix + ": Trying to add canvas " + idText(id) + " twice");
        return false;
    }
    // An entry being removed is not a template any more: its retrieval will
    // answer null, so a canvas put into it would be lost.
    if (entry.canvas != nullptr || entry.markedForDeletion) {
        logError(kLinePrefix + ": Add canvas " + idText(id) + " with existing id");
        return false;
    }
    entry.canvas = canvas;
    entry.ready.set();
    return true;
}

bool addCanvas(OrvCanvas* canvas) {
    OrvScopedLock lock(&mapMutex());
    return addCanvasUnlocked(canvas);
}

OrvCanvas* retrieveCanvas(int32_t screenId, bool wait, int timeoutMs) {
    ORV_LOG_DEBUG(kLinePrefix + ": Request to retrieve canvas " + idText(screenId));
    std::shared_ptr<OrvCanvasListEntry> entry;
    {
        OrvScopedLock lock(&mapMutex());
        EntryMap& map = canvasMap();
        auto it = map.find(screenId);
        if (it == map.end()) {
            if (!wait) return nullptr;
            entry = std::make_shared<OrvCanvasListEntry>(nullptr, screenId);
            map.emplace(screenId, entry);
            ORV_LOG_DEBUG(kLinePrefix + ": Added canvas template for " + idText(screenId));
        } else {
            entry = it->second;
        }
        ++entry->waiters;
    }

    // Our reference keeps the entry alive even if it leaves the map meanwhile.
    const bool signalled = entry->ready.tryWait(timeoutMs < 0 ? 0 : timeoutMs);

    OrvScopedLock lock(&mapMutex());
    --entry->waiters;
    if (!signalled) {
        logCritical(kLinePrefix + ": Timed out during retrieval of canvas " + idText(screenId));
        return nullptr;
    }
    OrvCanvas* result = entry->markedForDeletion ? nullptr : entry->canvas;
    EntryMap& map = canvasMap();
    auto it = map.find(screenId);
    if (it != map.end() && it->second == entry) {
        map.erase(it);
        ORV_LOG_DEBUG(kLinePrefix + ": Removed canvas list entry " + idText(screenId));
    } else {
        logCritical(kLinePrefix + ": Can't remove canvas list entry  " + idText(screenId));
    }
    ORV_LOG_DEBUG(kLinePrefix + ": Returned canvas " + idText(screenId));
    return result;
}

bool relabelCanvas(int32_t fromId, int32_t toId) {
    ORV_LOG_DEBUG(kLinePrefix + ": Request to relabel canvas " + idText(fromId) + " to " + idText(toId));
    OrvScopedLock lock(&mapMutex());
    EntryMap& map = canvasMap();
    auto from = map.find(fromId);
    if (from == map.end()) {
        ORV_LOG_DEBUG(kLinePrefix + ": Can't find canvas to relabel " + idText(fromId));
        return false;
    }
    OrvCanvasListEntry& entry = *from->second;
    if (entry.canvas == nullptr) {
        logError(kLinePrefix + ": Relabel canvas, map is corrupted (no canvas present).");
        return false;
    }
    if (fromId != toId) {
        // Checked before the canvas leaves its entry: an occupied target must
        // not cost the canvas its place.
        auto to = map.find(toId);
        if (to != map.end() && (to->second->canvas != nullptr || to->second->markedForDeletion)) {
            logError(kLinePrefix + ": Add canvas " + idText(toId) + " with existing id");
            return false;
        }
    }
    OrvCanvas* canvas = entry.canvas;
    // A retrieval still waking on the old entry must not get the moved canvas too.
    entry.canvas = nullptr;
    map.erase(from);
    canvas->setScreenId(toId);
    ORV_LOG_DEBUG(kLinePrefix + ": Adding canvas again ...");
    return addCanvasUnlocked(canvas);
}

bool removeCanvas(int32_t screenId) {
    ORV_LOG_DEBUG(kLinePrefix + ": Request to remove canvas " + idText(screenId));
    OrvScopedLock lock(&mapMutex());
    EntryMap& map = canvasMap();
    auto it = map.find(screenId);
    if (it == map.end()) return false;
    std::shared_ptr<OrvCanvasListEntry> entry = it->second;
    OrvCanvas* canvas = entry->canvas;
    entry->canvas = nullptr;
    if (entry->waiters > 0) {
        // The waking retrieval answers null and takes the entry out; the
        // canvas would have no owner left, so it goes now.
        ORV_LOG_DEBUG(kLinePrefix + ": Marking canvas for deletion " + idText(screenId));
        entry->markedForDeletion = true;
        delete canvas;
        entry->ready.set();
        return true;
    }
    map.erase(it);
    delete canvas;
    ORV_LOG_DEBUG(kLinePrefix + ": Deleted canvas " + idText(screenId));
    return true;
}

}  // namespace orv
