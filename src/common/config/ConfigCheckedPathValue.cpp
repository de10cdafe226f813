#include "common/config/ConfigCheckedPathValue.h"

#include "common/config/ClientConfig.h"
#include "common/system/OrvFileCheck.h"

#include <Poco/Exception.h>
#include <Poco/Path.h>

namespace orv {

namespace {

bool holdsFile(const std::string& directory, const std::string& fileName)
{
    std::string path;
    try {
        Poco::Path joined(directory + fileName);
        joined.makeAbsolute();
        path = joined.toString();
    } catch (const Poco::Exception&) {
        return false;
    }
    return checkFileAttributes(path, IS_EXISTING) == CHECK_OK;
}

} // namespace

ConfigRunPathValue::ConfigRunPathValue(const std::string& key, const std::string& defaultPath,
                                       int flags, uint64_t logMask)
    : ConfigFilePathValue(key, defaultPath, flags, logMask)
{
}

ConfigCheckedPathValue::ConfigCheckedPathValue(const std::string& key,
                                               const std::string& defaultPath, int flags,
                                               uint64_t logMask)
    : ConfigFilePathValue(key, defaultPath, flags, logMask)
{
}

std::string ConfigCheckedPathValue::getBaseDirectory(const std::string& fileName) const
{
    if (Poco::Path(fileName).isAbsolute())
        return std::string();
    const std::string confPath = getConfPath();
    if (holdsFile(confPath, fileName))
        return confPath;
    const std::string runPath = getRunPath();
    if (holdsFile(runPath, fileName))
        return runPath;
    return confPath;
}

} // namespace orv
