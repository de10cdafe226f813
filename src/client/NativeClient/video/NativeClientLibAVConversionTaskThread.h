#pragma once

// The libswscale worker of the conversion pool: instead of a band converter
// it scales and converts its band of a BGRA picture with libswscale, through
// the FFmpeg function table, so the target may differ in size.

#include <cstdint>

#include "client/NativeClient/video/NativeClientConversionPool.h"

struct SwsContext;

namespace orv {

// One library worker. Construct it only while isSwscaleLoaded() is true.
// Threading: as OrvConversionTaskThread; its libswscale context is used only
// on the worker thread and freed after the thread has been joined.
class OrvLibAVConversionTaskThread : public OrvConversionTaskThread {
public:
    // Starts the worker and returns once it waits for its first task. The
    // pool references are not owned; the formats are colour-format codes.
    OrvLibAVConversionTaskThread(Poco::Mutex* poolMutex, int* outstanding, Poco::Condition* poolCondition,
                                 int32_t sourceFormat, int32_t targetFormat);
    // Stops and joins the worker, then frees its libswscale context.
    ~OrvLibAVConversionTaskThread() override;

    // Converts the task's source band (rows sourceFirstRow to sourceEndRow,
    // 4 bytes per pixel, BGRA) into its target band (targetFirstRow to
    // targetEndRow at targetWidth) with fast bilinear scaling. Target codes 0
    // (YUV 4:2:0), 6 (YUV 4:4:4) and 125 (RGB24); any other code logs
    // "Undefined output format found: " and the code and converts nothing.
    // The context is made on the first task and made again only when the
    // band's size changes. An empty band converts nothing. On the worker.
    void runTask() override;

private:
    SwsContext* context_ = nullptr;
    // The sizes the context was made for.
    uint64_t contextSourceWidth_ = 0;
    uint64_t contextSourceRows_ = 0;
    uint64_t contextTargetWidth_ = 0;
    uint64_t contextTargetRows_ = 0;
};

}  // namespace orv
