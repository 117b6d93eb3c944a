#include "net/EventInfo.h"

#include "app/SettingsKeys.h"

#include <algorithm>
#include <cstdio>
#include <vector>

std::string EventInfo::hideUntilKey() const
{
    // "%f" of the largest float takes 47 characters; the key's other text is 7.
    std::vector<char> key(tblKey.size() + 64);
    const int length = std::snprintf(key.data(), key.size(), SettingsKeys::kEventHideUntilFormat,
                                     tblKey.c_str(), static_cast<double>(fixDate));
    return length < 0 ? std::string() : std::string(key.data(), std::min(key.size() - 1, size_t(length)));
}
