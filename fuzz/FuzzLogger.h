// The fuzz targets' process logger. Most targets log everything at trace
// level into a channel that drops it, so every log line of the code they
// drive is built from fuzzed input too; the decoder targets log nothing,
// their decoding errors come by the thousand.
#pragma once

#include <string>

#include <Poco/NullChannel.h>

#include "common/core/OrvLogger.h"

namespace fuzz {

inline void installLogger(const std::string& level = "trace") {
    orv::OrvLogger* logger = orv::OrvLogger::create("fuzz");
    if (level != "none") logger->setChannel(new Poco::NullChannel);
    logger->setLevel(level);
    orv::setProcessLogger(logger);
}

}  // namespace fuzz
