#pragma once

#include "common/config/ConfigValue.h"

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

namespace orv {

// The rate tables by screen resolution. Their text value lists "<width>x<height>=<rate>"
// pieces separated by ",", carriage returns or line feeds (blanks around every part are
// ignored); the entry keeps the table parsed by pixel count (width times height, at most
// 2147483647) and answers the rate of any resolution, interpolated or extrapolated along
// the straight line through the two nearest table points. Every set keeps the text and
// the table in step: a text whose numbers cannot be read is refused as a whole, with an
// "Illegal value" warning, and the previous text and table stay. A table that lists no
// valid piece falls back to the stored text's pieces; a table with a single pixel count
// answers that rate for every resolution. No range, no guest alternative.
// Threading: as ConfigValue; the table and the lookup state are guarded by the entry's
// own mutex, so lookups may run on any thread while another thread sets the text.

// The text and its parsed table, kept in step through every set and load; the two
// tables below differ only in how a piece's rate is read and looked up.
template <typename Rate>
class ConfigRateTableValue : public ConfigValue<std::string> {
public:
    // The current text.
    std::string toString() const override;
    // The stored text.
    std::string storedToString() const override;
    // The current text.
    std::string effectiveToString() const override;
    // setTable, then one CONF line per table entry; set at run time, equals-default mark
    // recomputed, no change line. False with a warning when the text is refused.
    bool setFromString(const std::string& text) override;

    // Change line ("' => '<text>',  '<text>'") and equals-default mark; always true.
    bool validate(const std::string& candidate) override;
    // The text and its table (set at run time, change line); false with a warning when
    // the text is refused.
    bool setValue(const std::string& value) override;

    // Makes the text current and rebuilds the table from it (fallback to the stored
    // text's pieces, one-value rule); false, changing nothing, when a number in it
    // cannot be read.
    bool setTable(const std::string& text);

protected:
    using Table = std::map<long long, Rate>;

    // `rateName` leads the CONF lines of a set ("BitRate[<pixels>] = <rate>");
    // `oneValueWarning` is the warning of a table with a single pixel count.
    ConfigRateTableValue(const std::string& key, const std::string& defaultText, int flags,
                         uint64_t logMask, const char* rateName, const char* oneValueWarning);

    // The pieces of the text in a table; the number of distinct pixel counts, or -1 when
    // a number cannot be read.
    virtual int parseInto(const std::string& text, Table& table) const = 0;
    // parseInto with the fallback and one-value rules; false when a number of the text
    // cannot be read.
    bool buildTable(const std::string& text, Table& table) const;
    void install(const std::string& text, Table& table);

    // Builds the table of the configured text (nothing when the load keeps the current
    // text); false when a number in it cannot be read.
    bool parseLoadedText(const std::string& text, std::string& value,
                         const LoadContext& context) override;
    // Installs the text and its table unless set at run time; no change line.
    bool applyLoadedValue(const std::string& value, const LoadContext& context) override;
    // The stored text and its table unless set at run time.
    void applyLoadFallback(const LoadContext& context) override;
    std::string formatValue(const std::string& value) const override { return value; }

    mutable std::mutex mutex_; // guards table_ and the subclasses' lookup state
    Table table_;

private:
    Table loadedTable_; // built by the load's parse step, installed by its apply step
    const char* const rateName_;
    const char* const oneValueWarning_;
};

extern template class ConfigRateTableValue<long long>;
extern template class ConfigRateTableValue<uint32_t>;

// Bit rates (signed 64-bit, in the bit-rate text form: "4m", "1500k", "2000000").
class ConfigBitRateMap : public ConfigRateTableValue<long long> {
public:
    // acceptNonPositive keeps pieces whose width times height or rate is not positive
    // (otherwise they are ignored with a warning). The default text is parsed on first
    // load or set, not here.
    ConfigBitRateMap(const std::string& key, const std::string& defaultText,
                     bool acceptNonPositive, int flags, uint64_t logMask);

    // The rate for the resolution, rounded to the nearest whole number (halves away from
    // zero); -1 with a critical line when the table is empty or the product overflows.
    // Does not load the entry. The first lookup on a non-empty table logs the table.
    long long getBitRate(long long width, long long height);

    // Adds the value at the front of the list of logged pixel counts; true (nothing
    // added) when it is there already.
    bool listAddUnique(long long value);

private:
    int parseInto(const std::string& text, Table& table) const override;

    const bool acceptNonPositive_;
    bool tableLogged_ = false;
    std::list<long long> loggedPixelCounts_;
};

// Frame rates (whole frames a second, 0 to 2147483647). Lookups give the table's own
// value for a listed pixel count and otherwise at least 1.
class ConfigFrameRateMap : public ConfigRateTableValue<uint32_t> {
public:
    // The default text is parsed on first load or set, not here.
    ConfigFrameRateMap(const std::string& key, const std::string& defaultText, int flags,
                       uint64_t logMask);

    // The frame rate for the resolution: the table's value for a listed pixel count (also
    // 0), else the rounded value on the line through the two nearest points with a rate,
    // at least 1; 0 when no point has a rate.
    int getFrameRate(uint64_t width, uint64_t height);
    // Sets the rate of one resolution: the text's pieces for that pixel count are
    // replaced by "<width>x<height>=<rate>" and the table rebuilt (set at run time,
    // change line). False when the rate is already the table's, or the pixel count or
    // the rate lies beyond 2147483647.
    bool setFrameRate(uint64_t width, uint64_t height, uint32_t rate);

private:
    int parseInto(const std::string& text, Table& table) const override;
};

} // namespace orv
