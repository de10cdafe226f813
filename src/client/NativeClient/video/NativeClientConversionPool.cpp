#include "client/NativeClient/video/NativeClientConversionPool.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "client/NativeClient/video/NativeClientLibAVConversionTaskThread.h"
#include "client/NativeClient/video/NativeClientLibAVLoader.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/system/OrvTime.h"

namespace orv {

namespace {

// One flag for the whole process, shared by the library messages and the
// integer-mode notice: each is written at most once per process.
std::atomic<bool> conversionMessageShown{false};

// Debug lines of the pool are dropped while no logger exists.
void poolDebug(const std::string& text) {
    if (processLogger() == nullptr) return;
    ORV_LOG_DEBUG_C(LOG_DECODER, text);
}

// The targets the band converters and the library workers write: RGB24,
// YUV444p and YUV420p. Any other would be written as YUV 4:2:0 into planes
// the caller never gave.
bool isConvertibleTarget(int32_t targetFormat) {
    return targetFormat == 125 || targetFormat == 6 || targetFormat == 0;
}

// The SIMD band converter of a target format.
BandConverter intrinsicsConverter(int32_t targetFormat) {
    if (targetFormat == 125) return &convertBandToRgb24;
    if (targetFormat == 6) return &convertBandToYuv444p;
    return &convertBandToYuv420pSimd;
}

}  // namespace

// ---------------------------------------------------------------------------
// Worker

OrvConversionTaskThread::OrvConversionTaskThread(Poco::Mutex* poolMutex, int* outstanding,
                                                 Poco::Condition* poolCondition,
                                                 BandConverter converter, int32_t sourceFormat,
                                                 int32_t targetFormat)
    : OrvTaskThread(poolMutex, outstanding, poolCondition),
      converter_(converter),
      task_(),
      sourceFormat_(sourceFormat),
      targetFormat_(targetFormat) {}

OrvConversionTaskThread::~OrvConversionTaskThread() {
    // The loop must be gone before the converter and the task copy are.
    if (wasStarted()) stopTasks();
}

void OrvConversionTaskThread::runTask() {
    if (converter_ == nullptr) return;
    converter_(task_.sourceWidth, task_.sourceHeight, task_.sourceData, task_.sourceLineSize,
               task_.targetPlane0, task_.targetLineSize0, task_.targetPlane1, task_.targetPlane2,
               task_.targetLineSize12, task_.sourceFirstRow, task_.sourceEndRow);
}

void OrvConversionTaskThread::setTaskData(const void* taskData) {
    safeMemcpy(&task_, sizeof task_, taskData, sizeof(ConversionTaskData));
}

// ---------------------------------------------------------------------------
// Pool

ConversionPool::ConversionPool() = default;

ConversionPool::~ConversionPool() {
    try {
        stopWorkers();
    } catch (...) {
        // A failing mutex while stopping: nothing sensible is left to do here.
    }
}

const OrvConversionTaskThread* ConversionPool::getWorker(int worker) const {
    if (worker < 0 || static_cast<size_t>(worker) >= workers_.size()) return nullptr;
    return workers_[worker].get();
}

bool ConversionPool::setup(int32_t workerCount, int32_t mode, int32_t sourceFormat,
                           int32_t targetFormat, uint64_t sourceWidth, uint64_t sourceRows,
                           uint64_t targetWidth, uint64_t targetRows) {
    if (workerCount < 1) {
        ORV_LOG_ERROR_C(LOG_DECODER, "Invalid number of conversion workers: " + std::to_string(workerCount));
        stopWorkers();
        workerCount_ = 0;
        return false;
    }
    if (!isConvertibleTarget(targetFormat)) {
        ORV_LOG_ERROR_C(LOG_DECODER, "Unsupported target format for color conversion: " +
                                         std::to_string(targetFormat));
        stopWorkers();
        workerCount_ = 0;
        return false;
    }
    if (workerCount > MAX_WORKERS) {
        ORV_LOG_WARNING_C(LOG_DECODER, "Only " + std::to_string(MAX_WORKERS) + " are currently supported.");
        workerCount = MAX_WORKERS;
    }
    const bool sizesChanged = sourceWidth != sourceWidth_ || sourceRows != sourceRows_ ||
                              targetWidth != targetWidth_ || targetRows != targetRows_;
    const bool countChanged = workerCount != workerCount_;
    const bool kindChanged =
        sourceFormat != sourceFormat_ || targetFormat != targetFormat_ || mode != mode_;
    if (!sizesChanged && !countChanged && !kindChanged && !workers_.empty()) return true;

    if (!configure(workerCount, mode, sourceFormat, targetFormat)) {
        // No workers now: the next set-up, whatever its values, builds anew.
        workerCount_ = 0;
        return false;
    }
    sourceWidth_ = sourceWidth;
    sourceRows_ = sourceRows;
    targetWidth_ = targetWidth;
    targetRows_ = targetRows;
    workerCount_ = workerCount;
    sourceFormat_ = sourceFormat;
    targetFormat_ = targetFormat;
    mode_ = mode;
    return splitBands();
}

bool ConversionPool::configure(int32_t workerCount, int32_t mode, int32_t sourceFormat,
                               int32_t targetFormat) {
    stopWorkers();

    bool useLibrary = false;
    int32_t functionMode = mode;
    if (mode == MODE_AUTO || mode == MODE_LIBRARY) {
        const bool shown = conversionMessageShown.load();
        if (loadSwscale()) {
            useLibrary = true;
            if (!shown) poolDebug("Using library for color conversion");
        } else {
            if (!shown) {
                const std::string text = "Can't use library for color conversion (swscale not loaded)";
                if (mode == MODE_LIBRARY)
                    ORV_LOG_WARNING_C(LOG_DECODER, text);
                else
                    poolDebug(text);
            }
            functionMode = MODE_INTRINSICS;
        }
        conversionMessageShown.store(true);
    }

    BandConverter converter = nullptr;
    if (!useLibrary) {
        if (functionMode == MODE_INTRINSICS) {
            converter = intrinsicsConverter(targetFormat);
            if (mode == MODE_INTRINSICS && converter == &convertBandToYuv420pSimd)
                poolDebug("Using intrinsics for color conversion");
        } else if (functionMode == MODE_INTEGER) {
            if (!conversionMessageShown.exchange(true))
                ORV_LOG_NOTICE_C(LOG_DECODER, "Using integer calculation for color conversion");
            converter = targetFormat == 125 ? &convertBandToRgb24
                        : targetFormat == 6 ? &convertBandToYuv444p
                                            : &convertBandToYuv420p;
        } else {
            ORV_LOG_ERROR_C(LOG_DECODER, "No valid function specified");
            return false;
        }
    }

    workers_.reserve(static_cast<size_t>(workerCount));
    for (int32_t i = 0; i < workerCount; ++i) {
        OrvConversionTaskThread* worker = nullptr;
        if (useLibrary && isSwscaleLoaded())
            worker = new OrvLibAVConversionTaskThread(&mutex_, &outstanding_, &condition_, sourceFormat,
                                                      targetFormat);
        if (worker == nullptr) {
            // No library worker to be had: the SIMD converter of the target.
            worker = new OrvConversionTaskThread(&mutex_, &outstanding_, &condition_,
                                                 converter != nullptr ? converter
                                                                      : intrinsicsConverter(targetFormat),
                                                 sourceFormat, targetFormat);
        }
        workers_.emplace_back(worker);
    }
    return true;
}

bool ConversionPool::splitBands() {
    const int64_t n = workerCount_ > 0 ? workerCount_ : 1;
    const int64_t rows = static_cast<int64_t>(sourceRows_);
    const int64_t targets = static_cast<int64_t>(targetRows_);
    int64_t e = static_cast<int32_t>(rows / n);
    if (e % 2 != 0) e -= 1;
    const double f = static_cast<double>(rows) / static_cast<double>(n);
    // No source rows: no target rows follow from them either.
    const double ratio = rows > 0 ? static_cast<double>(targets) / static_cast<double>(rows) : 0.0;

    int64_t start = 0, end = e, previousTargetEnd = 0;
    double ideal = f;
    for (int64_t k = 0; k + 1 < n; ++k) {
        targetFirstRow_[k] = previousTargetEnd;
        sourceFirstRow_[k] = start;
        if (static_cast<int64_t>(ideal + 0.5) > end + 1) {
            end += 2;
            start += 2;
        }
        sourceEndRow_[k] = end;
        int64_t t = static_cast<int64_t>(static_cast<double>(end) * ratio + 0.5);
        if (t % 2 != 0) t = f <= static_cast<double>(end) ? t + 1 : t - 1;
        targetEndRow_[k] = t;
        previousTargetEnd = t;
        start += e;
        end += e;
        ideal += f;
    }
    sourceFirstRow_[n - 1] = n == 1 ? 0 : start;
    sourceEndRow_[n - 1] = rows;
    targetFirstRow_[n - 1] = n == 1 ? 0 : previousTargetEnd;
    targetEndRow_[n - 1] = targets;
    return true;
}

bool ConversionPool::runTasks(ConversionTaskData& task) {
    if (workers_.empty()) return false;
    const int count = static_cast<int>(workers_.size());
    {
        Poco::Mutex::ScopedLock lock(mutex_);
        outstanding_ = count;
    }
    // The workers are handed their bands and woken without the pool mutex: a
    // worker takes its task mutex and then the pool mutex, so the pool never
    // takes them in the other order. The count is set before the first
    // wake-up, so an early finisher cannot end the run.
    for (int i = 0; i < count; ++i) {
        task.sourceFirstRow = static_cast<uint64_t>(sourceFirstRow_[i]);
        task.sourceEndRow = static_cast<uint64_t>(sourceEndRow_[i]);
        task.targetFirstRow = static_cast<uint64_t>(targetFirstRow_[i]);
        task.targetEndRow = static_cast<uint64_t>(targetEndRow_[i]);
        workers_[i]->setTaskData(&task);
        workers_[i]->wakeUp();
    }
    Poco::Mutex::ScopedLock lock(mutex_);
    while (outstanding_ > 0) {
        if (!condition_.tryWait(mutex_, 480) && outstanding_ > 0) {
            poolDebug(std::to_string(count - outstanding_) + " responded of " + std::to_string(count) +
                      " tasks total");
        }
    }
    return true;
}

void ConversionPool::stopWorkers() {
    if (workers_.empty()) return;
    for (auto& worker : workers_)
        if (worker) worker->requestStop();
    for (auto& worker : workers_) {
        if (!worker) continue;
        worker->stopTasks();
        worker.reset();
    }
    workers_.clear();
    workers_.shrink_to_fit();
}

void ConversionPool::logBands() const {
    OrvLogger* logger = processLogger();
    if (logger == nullptr || logger->level() < ORV_LOG_TRACE) return;
    logger->trace("Task " + std::to_string(sourceRows_) + " => " + std::to_string(targetRows_) + ", " +
                  std::to_string(workerCount_) + " thds");
    for (int32_t i = 0; i < workerCount_; ++i) {
        const int64_t sourceCount = sourceEndRow_[i] - sourceFirstRow_[i];
        const int64_t targetCount = targetEndRow_[i] - targetFirstRow_[i];
        char ratio[64];
        std::snprintf(ratio, sizeof ratio, "%f",
                      static_cast<double>(sourceCount) / static_cast<double>(targetCount));
        logger->trace("Task " + std::to_string(i));
        logger->trace("   Start " + std::to_string(sourceFirstRow_[i]) + " => " +
                      std::to_string(targetFirstRow_[i]));
        logger->trace("   End   " + std::to_string(sourceEndRow_[i]) + " => " +
                      std::to_string(targetEndRow_[i]));
        logger->trace("         " + std::to_string(sourceCount) + " => " + std::to_string(targetCount) +
                      "  " + ratio);
    }
}

bool testConversionPool(int32_t mode) {
    loadSwscaleSymbols();
    loadLibAv();
    static constexpr uint64_t kRows[] = {720, 768, 1024, 1050, 2160, 4320};
    for (int32_t workers = 2; workers <= 8; ++workers) {
        for (uint64_t sourceRows : kRows) {
            for (uint64_t targetRows : kRows) {
                ConversionPool pool;
                if (!pool.setup(workers, mode, 146, 0, 1000, sourceRows, 1000, targetRows)) {
                    poolDebug("Init failed");
                    return false;
                }
                pool.splitBands();
            }
        }
    }
    return true;
}

}  // namespace orv
