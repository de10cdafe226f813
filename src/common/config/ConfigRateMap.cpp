#include "common/config/ConfigRateMap.h"

#include "common/config/ConfigBitRateValue.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace orv {

namespace {

constexpr long long kMaxPixelCount = std::numeric_limits<int32_t>::max();

// The pieces of a text split at any of the separators, each trimmed, empty ones dropped.
std::vector<std::string> splitTrimmed(const std::string& text, const char* separators)
{
    const Poco::StringTokenizer pieces(text, separators,
                                       Poco::StringTokenizer::TOK_TRIM |
                                           Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    return std::vector<std::string>(pieces.begin(), pieces.end());
}

std::vector<std::string> tablePieces(const std::string& text) { return splitTrimmed(text, ",\r\n"); }

// A value as "%f" writes it.
std::string sixDecimals(double value)
{
    const int length = std::snprintf(nullptr, 0, "%f", value);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), "%f", value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// The value rounded half away from zero, held inside [low, high].
long long roundedWithin(double value, long long low, long long high)
{
    const double rounded = std::round(value);
    if (std::isnan(rounded))
        return low;
    if (rounded <= static_cast<double>(low))
        return low;
    if (rounded >= static_cast<double>(high))
        return high;
    return static_cast<long long>(rounded);
}

// The value at p on the line through (kLo, rLo) and (kHi, rHi), computed in this order so
// that a point of the table gives its own rate back after rounding.
double onLine(double kLo, double rLo, double kHi, double rHi, double p)
{
    const double slope = (rHi - rLo) / (kHi - kLo);
    return (rHi - kHi * slope) + slope * p;
}

// Width times height of a "<width>x<height>=<rate>" piece, without warnings; false when
// the piece does not have that shape.
bool piecePixelCount(const std::string& piece, long long& pixels)
{
    const std::vector<std::string> parts = splitTrimmed(piece, "=");
    if (parts.size() != 2)
        return false;
    const std::vector<std::string> size = splitTrimmed(parts[0], "x");
    int width = 0;
    int height = 0;
    if (size.size() != 2 || !Poco::NumberParser::tryParse(size[0], width) ||
        !Poco::NumberParser::tryParse(size[1], height))
        return false;
    pixels = static_cast<long long>(width) * height;
    return true;
}

} // namespace

// --- ConfigRateTableValue ---

template <typename Rate>
ConfigRateTableValue<Rate>::ConfigRateTableValue(const std::string& key, const std::string& defaultText,
                                                 int flags, uint64_t logMask, const char* rateName,
                                                 const char* oneValueWarning)
    : ConfigValue<std::string>(key, defaultText, flags, logMask),
      rateName_(rateName),
      oneValueWarning_(oneValueWarning)
{
}

template <typename Rate>
std::string ConfigRateTableValue<Rate>::toString() const { return current_.get(); }
template <typename Rate>
std::string ConfigRateTableValue<Rate>::storedToString() const { return stored_.get(); }
template <typename Rate>
std::string ConfigRateTableValue<Rate>::effectiveToString() const { return current_.get(); }

template <typename Rate>
bool ConfigRateTableValue<Rate>::buildTable(const std::string& text, Table& table) const
{
    Table built;
    const int count = parseInto(text, built);
    if (count < 0)
        return false;
    if (count == 0) {
        if (parseInto(stored_.get() + ", " + text, built) < 0)
            built.clear();
    } else if (count == 1) {
        warnEntry(oneValueWarning_);
        const auto only = *built.begin();
        built[only.first + 1] = only.second;
    }
    table.swap(built);
    return true;
}

template <typename Rate>
void ConfigRateTableValue<Rate>::install(const std::string& text, Table& table)
{
    std::lock_guard<std::mutex> lock(mutex_);
    table_.swap(table);
    current_.set(text);
}

template <typename Rate>
bool ConfigRateTableValue<Rate>::setTable(const std::string& text)
{
    Table table;
    if (!buildTable(text, table))
        return false;
    install(text, table);
    return true;
}

template <typename Rate>
bool ConfigRateTableValue<Rate>::setFromString(const std::string& text)
{
    if (!setTable(text)) {
        warnIllegalValue(text, true, current_.get());
        rejected_.store(true);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : table_)
            ORV_LOG_DEBUG_C(LOG_CONF, getKey() + ": " + rateName_ + "[" + std::to_string(entry.first) +
                                          "] = " + std::to_string(entry.second));
    }
    setConfiguredState(true);
    setSetAtRunTime(true);
    setEqualsDefault(stored_.equals(text));
    return true;
}

template <typename Rate>
bool ConfigRateTableValue<Rate>::validate(const std::string& candidate)
{
    if (!current_.equals(candidate) && (getFlags() & CONFIG_FLAG_QUIET) == 0)
        logChangeDebug(std::string(kindWord()) + " value '" + getKey() + "' => '" + candidate +
                       "',  '" + candidate + "'");
    setEqualsDefault(stored_.equals(candidate));
    return true;
}

template <typename Rate>
bool ConfigRateTableValue<Rate>::setValue(const std::string& value)
{
    Table table;
    if (!buildTable(value, table)) {
        warnIllegalValue(value, true, current_.get());
        rejected_.store(true);
        return false;
    }
    setConfiguredState(true);
    setSetAtRunTime(true);
    validate(value);
    install(value, table);
    return true;
}

template <typename Rate>
bool ConfigRateTableValue<Rate>::parseLoadedText(const std::string& text, std::string& value,
                                       const LoadContext& context)
{
    value = text;
    if (context.keepsCurrent())
        return true;
    return buildTable(text, loadedTable_);
}

template <typename Rate>
bool ConfigRateTableValue<Rate>::applyLoadedValue(const std::string& value, const LoadContext& context)
{
    if (context.keepsCurrent())
        return true;
    install(value, loadedTable_);
    setEqualsDefault(stored_.equals(value));
    return true;
}

template <typename Rate>
void ConfigRateTableValue<Rate>::applyLoadFallback(const LoadContext& context)
{
    if (context.keepsCurrent())
        return;
    const std::string stored = stored_.get();
    Table table;
    if (!buildTable(stored, table))
        table.clear();
    install(stored, table);
    setEqualsDefault(true);
}

template class ConfigRateTableValue<long long>;
template class ConfigRateTableValue<uint32_t>;

// --- ConfigBitRateMap ---

ConfigBitRateMap::ConfigBitRateMap(const std::string& key, const std::string& defaultText,
                                   bool acceptNonPositive, int flags, uint64_t logMask)
    : ConfigRateTableValue<long long>(key, defaultText, flags, logMask, "BitRate",
                                      "Bit-rate table only has one value.  Using that bit-rate "
                                      "for all resolutions."),
      acceptNonPositive_(acceptNonPositive)
{
}

int ConfigBitRateMap::parseInto(const std::string& text, Table& table) const
{
    table.clear();
    for (const std::string& piece : tablePieces(text)) {
        const std::string ignoring = "Ignoring bit rate setting: '" + piece + "'";
        const std::vector<std::string> parts = splitTrimmed(piece, "=");
        if (parts.size() != 2) {
            warnEntry(ignoring);
            continue;
        }
        long long rate = 0;
        if (!ConfigBitRateValue::parseBitRate(parts[1], rate))
            return -1;
        const std::vector<std::string> size = splitTrimmed(parts[0], "x");
        if (size.size() != 2) {
            warnEntry(ignoring);
            continue;
        }
        int width = 0;
        int height = 0;
        if (!Poco::NumberParser::tryParse(size[0], width) ||
            !Poco::NumberParser::tryParse(size[1], height))
            return -1;
        const long long pixels = static_cast<long long>(width) * height;
        if (pixels > kMaxPixelCount || pixels < -kMaxPixelCount) {
            warnEntry(ignoring + ".  Width * Height must not exceed 2147483647.");
            continue;
        }
        if (pixels < 1 && !acceptNonPositive_) {
            warnEntry(ignoring + ".  Width * Height must be greater than 0.");
            continue;
        }
        if (pixels >= 1 && rate <= 0 && !acceptNonPositive_) {
            warnEntry(ignoring + ".  Bit rate must be greater than 0.");
            continue;
        }
        table[pixels] = rate; // a later piece for the same pixel count wins
    }
    return static_cast<int>(table.size());
}

bool ConfigBitRateMap::listAddUnique(long long value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(loggedPixelCounts_.begin(), loggedPixelCounts_.end(), value) !=
        loggedPixelCounts_.end())
        return true;
    loggedPixelCounts_.push_front(value);
    return false;
}

long long ConfigBitRateMap::getBitRate(long long width, long long height)
{
    long long pixels = 0;
    const bool overflow = __builtin_mul_overflow(width, height, &pixels);
    std::vector<long long> counts;
    long long rateLow = 0;
    long long rateHigh = 0;
    long long countLow = 0;
    long long countHigh = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!table_.empty() && !tableLogged_) {
            for (const auto& entry : table_)
                ORV_LOG_DEBUG_C(LOG_CONF, getKey() + ": Pixels = " + std::to_string(entry.first) +
                                              ", BitRate = " + std::to_string(entry.second));
            tableLogged_ = true;
        }
        if (table_.empty()) {
            ORV_LOG_CRITICAL_C(getLogMask(), getKey() + ": Configuration data invalid");
            return -1;
        }
        if (overflow) {
            ORV_LOG_CRITICAL_C(getLogMask(), getKey() + ": No interpolated bit rate found for [" +
                                                 std::to_string(width) + ":" +
                                                 std::to_string(height) + "]");
            return -1;
        }
        if (table_.size() == 1)
            return table_.begin()->second;
        for (const auto& entry : table_)
            counts.push_back(entry.first);
        // Compared as unsigned: a negative count (only with acceptNonPositive) sorts last.
        const auto unsignedLess = [](long long a, long long b) {
            return static_cast<uint64_t>(a) < static_cast<uint64_t>(b);
        };
        std::sort(counts.begin(), counts.end(), unsignedLess);
        std::size_t high = counts.size() - 1;
        if (!unsignedLess(counts.front(), pixels)) {
            high = 1;
        } else {
            const auto above = std::lower_bound(counts.begin(), counts.end(), pixels, unsignedLess);
            if (above != counts.end())
                high = static_cast<std::size_t>(above - counts.begin());
        }
        countLow = counts[high - 1];
        countHigh = counts[high];
        rateLow = table_[countLow];
        rateHigh = table_[countHigh];
    }
    const double value = onLine(static_cast<double>(static_cast<uint64_t>(countLow)),
                                static_cast<double>(rateLow),
                                static_cast<double>(static_cast<uint64_t>(countHigh)),
                                static_cast<double>(rateHigh), static_cast<double>(pixels));
    if (logLevelAbove(8) && !listAddUnique(pixels))
        ORV_LOG_DEBUG_C(LOG_CONF, getKey() + ": Interpolated bit rate value[" +
                                      std::to_string(pixels) + "] = " + sixDecimals(value));
    return roundedWithin(value, std::numeric_limits<long long>::min(),
                         std::numeric_limits<long long>::max());
}

// --- ConfigFrameRateMap ---

ConfigFrameRateMap::ConfigFrameRateMap(const std::string& key, const std::string& defaultText,
                                       int flags, uint64_t logMask)
    : ConfigRateTableValue<uint32_t>(key, defaultText, flags, logMask, "FrameRate",
                                     "Frame rate table only has one value.  Using that frame "
                                     "rate for all resolutions.")
{
}

int ConfigFrameRateMap::parseInto(const std::string& text, Table& table) const
{
    table.clear();
    for (const std::string& piece : tablePieces(text)) {
        const std::string ignoring = "Ignoring frame rate setting: '" + piece + "'";
        const std::vector<std::string> parts = splitTrimmed(piece, "=");
        if (parts.size() != 2) {
            warnEntry(ignoring);
            continue;
        }
        int rate = 0;
        if (!Poco::NumberParser::tryParse(parts[1], rate))
            return -1;
        const std::vector<std::string> size = splitTrimmed(parts[0], "x");
        if (size.size() != 2) {
            warnEntry(ignoring);
            continue;
        }
        int width = 0;
        int height = 0;
        if (!Poco::NumberParser::tryParse(size[0], width) ||
            !Poco::NumberParser::tryParse(size[1], height))
            return -1;
        if (width < 0 || height < 0 || rate < 0) {
            warnEntry(ignoring);
            continue;
        }
        const long long pixels = static_cast<long long>(width) * height;
        if (pixels > kMaxPixelCount) {
            warnEntry(ignoring + ".  Width * Height must not exceed 2147483647.");
            continue;
        }
        table[pixels] = static_cast<uint32_t>(rate);
    }
    return static_cast<int>(table.size());
}

int ConfigFrameRateMap::getFrameRate(uint64_t width, uint64_t height)
{
    uint64_t pixels = 0;
    if (__builtin_mul_overflow(width, height, &pixels))
        pixels = std::numeric_limits<uint64_t>::max();
    std::vector<std::pair<long long, uint32_t>> points;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : table_) {
            if (static_cast<uint64_t>(entry.first) == pixels)
                return static_cast<int>(entry.second);
            if (entry.second != 0)
                points.push_back(entry);
        }
    }
    if (points.empty())
        return 0;
    if (points.size() == 1)
        return static_cast<int>(points.front().second);
    std::size_t high = points.size() - 1;
    if (pixels <= static_cast<uint64_t>(points.front().first)) {
        high = 1;
    } else {
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (static_cast<uint64_t>(points[i].first) >= pixels) {
                high = i;
                break;
            }
        }
    }
    const auto& low = points[high - 1];
    const auto& top = points[high];
    const double value =
        onLine(static_cast<double>(low.first), static_cast<double>(low.second),
               static_cast<double>(top.first), static_cast<double>(top.second),
               static_cast<double>(pixels));
    ORV_LOG_TRACE_C(LOG_CONF, getKey() + ": Interpolated frame rate value[" +
                                  std::to_string(pixels) + "] = " + sixDecimals(value));
    // A frame rate below one frame a second is no rate: the line is held at 1.
    return static_cast<int>(roundedWithin(value, 1, std::numeric_limits<int32_t>::max()));
}

bool ConfigFrameRateMap::setFrameRate(uint64_t width, uint64_t height, uint32_t rate)
{
    uint64_t pixels = 0;
    if (__builtin_mul_overflow(width, height, &pixels) ||
        pixels > static_cast<uint64_t>(kMaxPixelCount) ||
        rate > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = table_.find(static_cast<long long>(pixels));
        if (found != table_.end() && found->second == rate)
            return false;
    }
    // The text keeps every other piece as written; the pieces for this pixel count give
    // way to the new one, so that text and table say the same.
    std::string text;
    for (const std::string& piece : tablePieces(current_.get())) {
        long long piecePixels = 0;
        if (piecePixelCount(piece, piecePixels) && piecePixels == static_cast<long long>(pixels))
            continue;
        text += piece + ", ";
    }
    text += std::to_string(width) + "x" + std::to_string(height) + "=" + std::to_string(rate);
    return setValue(text);
}

} // namespace orv
