#include "common/core/OrvLogComponents.h"

#include <Poco/StringTokenizer.h>

namespace orv {

const LogComponentRow logComponentTable[] = {
    {LOG_BROKER, "BROKER"}, {LOG_COPY, "COPY"},   {LOG_PASTE, "PASTE"},   {LOG_VH, "VH"},
    {LOG_LOSSLESS, "LOSSLESS"}, {LOG_QOS, "QOS"}, {LOG_DECODER, "DECODER"}, {LOG_KISOK, "KISOK"},
    {LOG_AUTH, "AUTH"},     {LOG_CONF, "CONF"},   {LOG_KB, "KB"},         {LOG_SMGNT, "SMGNT"},
    {LOG_SSL, "SSL"},       {LOG_NET, "NET"},     {LOG_OTHER, "OTHER"},   {LOG_QTGUI, "QTGUI"},
    {LOG_JS, "JS"},         {0, ""},
};

std::atomic<uint64_t> verboseComponentMask{0};
std::atomic<uint64_t> debugComponentMask{0};
std::atomic<uint64_t> traceComponentMask{0};

uint64_t parseLogTopics(const std::string& text) {
    if (text == "ALL") return ~0ULL;
    uint64_t result = 0;
    const Poco::StringTokenizer tokens(
        text, ",", Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    for (const std::string& token : tokens) {
        for (const LogComponentRow* row = logComponentTable; row->mask != 0; ++row) {
            if (token == row->name) {
                result |= row->mask;
                break;
            }
        }
    }
    return result;
}

std::string logTopicNames(uint64_t mask, bool traced) {
    const uint64_t selected =
        mask & (traced ? traceComponentMask : debugComponentMask).load(std::memory_order_relaxed);
    std::string result;
    for (const LogComponentRow* row = logComponentTable; row->mask != 0; ++row) {
        if ((row->mask & selected) == 0) continue;
        if (!result.empty()) result += ',';
        result += row->name;
    }
    return result;
}

bool isTopicTraced(uint64_t mask) { return topicTraced(mask); }

bool isTopicDebugged(uint64_t mask) {
    return (mask & debugComponentMask.load(std::memory_order_relaxed)) != 0 || isTopicTraced(mask);
}

bool isTopicVerbose(uint64_t mask) {
    return (mask & verboseComponentMask.load(std::memory_order_relaxed)) != 0 ||
           isTopicDebugged(mask);
}

std::list<std::string> logComponentNames() {
    std::list<std::string> names{""};
    for (const LogComponentRow* row = logComponentTable; row->mask != 0; ++row) names.emplace_back(row->name);
    return names;
}

}  // namespace orv
