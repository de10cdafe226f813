// A canvas for tests of the registry and the video path, without a window:
// it draws nothing, counts what it is asked to do and reports its destruction.
#pragma once

#include <atomic>
#include <string>

#include "client/NativeClient/core/OrvCanvas.h"

namespace orv::test {

class FakeCanvas : public OrvCanvas {
public:
    /// A canvas filed under `id`; `destroyed`, when given, counts destructions.
    explicit FakeCanvas(int32_t id, std::atomic<int>* destroyed = nullptr);
    ~FakeCanvas() override;

    /// RGB24 only.
    bool supportsFormat(int32_t colorFormat) override;
    std::string name() const override;
    void setScreenId(int32_t id) override;
    void clearScreen() override { clears.fetch_add(1); }
    void refreshScreen() override { refreshes.fetch_add(1); }
    bool resize(int32_t newWidth, int32_t newHeight) override;
    void deleteObject() override { delete this; }
    void deactivate() override;

    std::atomic<int> idChanges{0};
    std::atomic<int> clears{0};
    std::atomic<int> refreshes{0};

private:
    std::atomic<int>* destroyed_;
};

}  // namespace orv::test
