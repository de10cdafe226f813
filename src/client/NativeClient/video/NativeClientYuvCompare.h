#pragma once

// A diagnostic: compares two YUV 4:2:0 pictures plane by plane and prints a
// report to standard output.
//
// For each plane it finds the largest absolute sample difference, where it
// first occurs (smaller row, then smaller column) and the two samples there,
// and the mean absolute difference (the mean of the row means). The report
// also shows, from a third picture of 4-byte pixels of the same size, the
// pixels behind the worst position of each plane.
//
// Pictures use the layout of TestYuvImage (NativeClientYuvConvert.h): chroma
// planes of (height + 1) / 2 rows of (width + 1) / 2 samples, so odd sizes
// keep every sample. The comparison covers the first picture's width W and
// height H; the second and third pictures must be at least that large.
//
// Threading: the three result records are process-wide, so one comparison at
// a time.

#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>
#include <vector>

#include "client/NativeClient/video/NativeClientYuvConvert.h"

namespace orv {

// Misuse of a ValueContainer.
class ValueContainerException : public std::exception {
public:
    explicit ValueContainerException(const std::string& message) : message_(message) {}
    ~ValueContainerException() override = default;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A ring of the most recent values (capacity fixed at creation). The newest
// value is at the write position, which moves down by one per added value and
// wraps; once full, each new value replaces the oldest. Not thread-safe.
template <typename T>
class ValueContainer {
public:
    explicit ValueContainer(int32_t capacity)
        : values_(capacity > 0 ? static_cast<size_t>(capacity) : 0), position_(capacity) {}

    // Adds a value; throws ValueContainerException for a container without room.
    void add(T value) {
        const int32_t capacity = static_cast<int32_t>(values_.size());
        if (capacity == 0) throw ValueContainerException("No room for entries");
        position_ = position_ - 1 < 0 ? capacity - 1 : position_ - 1;
        values_[static_cast<size_t>(position_)] = value;
        if (count_ < capacity) ++count_;
    }

    // Forgets every value.
    void clear() {
        count_ = 0;
        position_ = static_cast<int32_t>(values_.size());
    }

    int32_t count() const { return count_; }

    // Mean of the newest `values` values (at most all held), in double
    // precision. Throws ValueContainerException with "Not enough entries
    // present" when empty and "Not enough positive values in interval" for
    // fewer than one value.
    double mean(int32_t values) const {
        if (count_ == 0) throw ValueContainerException("Not enough entries present");
        if (values < 1) throw ValueContainerException("Not enough positive values in interval");
        const int32_t n = values < count_ ? values : count_;
        const int32_t capacity = static_cast<int32_t>(values_.size());
        using Sum = std::conditional_t<std::is_integral_v<T>, int64_t, double>;
        Sum sum = 0;
        for (int32_t i = 0; i < n; ++i) sum += values_[static_cast<size_t>((position_ + i) % capacity)];
        return static_cast<double>(sum) / n;
    }
    // Mean of all held values.
    double mean() const { return mean(count_); }

private:
    std::vector<T> values_;
    int32_t position_;
    int32_t count_ = 0;
};

// The result of one plane comparison; column and row in Y-plane coordinates.
struct YuvPlaneDifference {
    int32_t firstValue = 0;
    int32_t secondValue = 0;
    int32_t maxDifference = 0;
    int32_t column = 0;
    int32_t row = 0;
    double meanDifference = 0.0;
};

// The process-wide records of the Y, U and V planes; each comparison
// overwrites them.
extern YuvPlaneDifference yuvPlaneDifferences[3];

// Compares one plane (0 Y, 1 U, 2 V) into the record and returns its mean
// difference. Throws ValueContainerException ("Not enough entries present")
// for a first picture of width or height 0, std::invalid_argument when the
// second picture is smaller than the first or has no data.
double compareYuvPlane(const TestYuvImage& first, const TestYuvImage& second, int plane,
                       YuvPlaneDifference& result);

// Compares all three planes into the process-wide records and prints the
// report (with the heading "YUV Comparison '<name>'" unless name is null);
// returns the overall mean (the mean of the three plane means). Throws as
// compareYuvPlane, and std::invalid_argument when the third picture is
// smaller than the first; nothing is printed then.
double compareYuvImages(const TestYuvImage& first, const TestYuvImage& second,
                        const TestImage& third, const char* name);

// Bytes 0, 1 and 2 of the pixel as "<a,b,c>", right-aligned in 13
// characters; "       <none>" for a position outside the picture.
std::string formatPixel(const TestImage& image, int32_t column, int32_t row);

// Prints the 2 x 2 block of pixels at (column, row) .. (column + 1, row + 1),
// the pixels that share the chroma sample of that position.
void printPixelBlock(const TestImage& image, int32_t column, int32_t row);

}  // namespace orv
