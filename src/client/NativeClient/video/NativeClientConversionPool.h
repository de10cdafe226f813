#pragma once

// The parallel conversion pool: converts one picture of 4-byte pixels (colour
// format 146 "BGRA" by default) into a target colour format by cutting its
// rows into horizontal bands, one band per worker thread, all converted at the
// same time; the caller blocks until every band is done.
//
// Workers run the band converters of NativeClientYuvConvert.h (RGB24, YUV
// 4:4:4, YUV 4:2:0 scalar or SIMD), or in the library modes scale and convert
// their band with libswscale. Workers are created once per configuration and
// reused for every picture; a run allocates nothing.
//
// Threading: one thread calls setup, runTasks, stopWorkers and the
// destructor; the pool is not for concurrent callers. Each worker converts
// its own band; bands never overlap, and the bands of 4:2:0 targets start at
// even rows, so no two workers share a chroma row.

#include <Poco/Condition.h>
#include <Poco/Mutex.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "client/NativeClient/video/NativeClientYuvConvert.h"
#include "common/core/OrvTaskThread.h"

namespace orv {

// One conversion, handed to every worker of a run. The caller fills fields
// 0 to 10; a run sets the band limits (11 to 14) for each worker in turn, so
// afterwards they hold the last worker's band. 15 fields of 64 bits.
struct ConversionTaskData {
    uint64_t sourceWidth = 0;       // source pixels per row
    uint64_t sourceHeight = 0;      // source rows
    const uint8_t* sourceData = nullptr;
    uint64_t sourceLineSize = 0;    // bytes from one source row to the next
    uint64_t targetWidth = 0;       // read only by the library worker
    uint64_t targetHeight = 0;      // read by no worker
    uint8_t* targetPlane0 = nullptr;  // the only plane of a packed target
    uint64_t targetLineSize0 = 0;
    uint8_t* targetPlane1 = nullptr;  // U
    uint8_t* targetPlane2 = nullptr;  // V
    uint64_t targetLineSize12 = 0;
    uint64_t sourceFirstRow = 0;    // set by the pool
    uint64_t sourceEndRow = 0;      // set by the pool
    uint64_t targetFirstRow = 0;    // set by the pool; library worker only
    uint64_t targetEndRow = 0;      // set by the pool; library worker only
};
static_assert(sizeof(ConversionTaskData) == 120, "15 fields of 64 bits");

// One worker: runs its band converter on its copy of the task data, once per
// wake-up. Carries no thread name. The owner writes the task data
// (setTaskData) only between tasks, after the worker has counted off the last
// one and before it wakes it; the wake-up, under the task mutex, hands the
// data over.
class OrvConversionTaskThread : public OrvTaskThread {
public:
    // Starts the worker and returns once it waits for its first task.
    // converter may be null only in the library subclass.
    OrvConversionTaskThread(Poco::Mutex* poolMutex, int* outstanding, Poco::Condition* poolCondition,
                            BandConverter converter, int32_t sourceFormat, int32_t targetFormat);
    // Stops and joins the worker before its members go.
    ~OrvConversionTaskThread() override;

    // Calls the band converter with (source width, source height, source data,
    // source line size, target plane 0, its line size, target planes 1 and 2,
    // their line size, first source row, end source row). On the worker.
    void runTask() override;
    // Copies the 120-byte ConversionTaskData that taskData points to.
    void setTaskData(const void* taskData) override;

    BandConverter converter() const { return converter_; }

protected:
    BandConverter converter_;
    ConversionTaskData task_;
    int32_t sourceFormat_;
    int32_t targetFormat_;
};

// The pool. Not copyable.
class ConversionPool {
public:
    // Conversion modes.
    static constexpr int32_t MODE_NONE = -1;       // after construction; set-up fails
    static constexpr int32_t MODE_AUTO = 0;        // libswscale when it loads, else SIMD
    static constexpr int32_t MODE_INTRINSICS = 1;  // SIMD band converters
    static constexpr int32_t MODE_INTEGER = 2;     // scalar integer band converters
    static constexpr int32_t MODE_LIBRARY = 3;     // libswscale, else a warning and SIMD
    static constexpr int32_t MAX_WORKERS = 32;

    // No workers, mode -1, source format 146, target format 0, sizes 0.
    ConversionPool();
    // Stops and deletes the workers; does not throw.
    ~ConversionPool();
    ConversionPool(const ConversionPool&) = delete;
    ConversionPool& operator=(const ConversionPool&) = delete;

    // (Re)builds the workers and the band split. A count above 32 logs a
    // warning and uses 32. Returns true at once, keeping the running workers,
    // when nothing changed since the last successful set-up. False for an
    // invalid mode ("No valid function specified") or a count below 1; the
    // pool then has no workers and a later set-up starts afresh. False as
    // well, with the error "Unsupported target format for color conversion:
    // <code>", for a target other than 125 (RGB24), 6 (YUV444p) and 0
    // (YUV420p). Parameters are stored only when the set-up succeeds.
    bool setup(int32_t workerCount, int32_t mode, int32_t sourceFormat, int32_t targetFormat,
               uint64_t sourceWidth, uint64_t sourceRows, uint64_t targetWidth,
               uint64_t targetRows);

    // Recomputes the band tables from the worker count and the source and
    // target rows; every boundary but the last band's end is even. Always
    // true; repeated calls give the same tables.
    bool splitBands();

    // Converts one picture with all workers and returns when every band is
    // done (no overall time-out). False, converting nothing, when the pool has
    // no workers (no successful set-up).
    bool runTasks(ConversionTaskData& task);

    // Stops, joins and deletes all workers.
    void stopWorkers();

    // Writes the band report through the logger's trace output, only when
    // the logger exists and is at trace level.
    void logBands() const;

    // Read access for callers and tests.
    int32_t getWorkerCount() const { return workerCount_; }
    int32_t getMode() const { return mode_; }
    int32_t getSourceFormat() const { return sourceFormat_; }
    int32_t getTargetFormat() const { return targetFormat_; }
    int64_t getSourceFirstRow(int worker) const { return sourceFirstRow_[worker]; }
    int64_t getSourceEndRow(int worker) const { return sourceEndRow_[worker]; }
    int64_t getTargetFirstRow(int worker) const { return targetFirstRow_[worker]; }
    int64_t getTargetEndRow(int worker) const { return targetEndRow_[worker]; }
    // The worker in a slot (null for none); for tests that check reuse.
    const OrvConversionTaskThread* getWorker(int worker) const;

private:
    bool configure(int32_t workerCount, int32_t mode, int32_t sourceFormat, int32_t targetFormat);

    std::vector<std::unique_ptr<OrvConversionTaskThread>> workers_;
    int64_t sourceFirstRow_[MAX_WORKERS] = {};
    int64_t sourceEndRow_[MAX_WORKERS] = {};
    int64_t targetFirstRow_[MAX_WORKERS] = {};
    int64_t targetEndRow_[MAX_WORKERS] = {};
    int32_t workerCount_ = 0;
    int outstanding_ = 0;  // guarded by mutex_
    Poco::Mutex mutex_;    // recursive
    Poco::Condition condition_;
    int32_t mode_ = MODE_NONE;
    int32_t sourceFormat_ = 146;
    int32_t targetFormat_ = 0;
    uint64_t sourceWidth_ = 0;
    uint64_t sourceRows_ = 0;
    uint64_t targetWidth_ = 0;
    uint64_t targetRows_ = 0;
};

// The self-test: for worker counts 2 to 8 and source and target row counts
// from (720, 768, 1024, 1050, 2160, 4320) sets up a pool in the given mode
// (BGRA to YUV420p, width 1000), splits its bands and destroys it. False,
// after the debug line "Init failed", at the first failing set-up.
bool testConversionPool(int32_t mode);

}  // namespace orv
