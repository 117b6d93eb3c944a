// Makes the whole placeholder pack from the manifest: every entry becomes its files
// in the pack folder, the work spread over a number of threads. Sources named in the
// manifest (fonts, licences, texts) are taken relative to the manifest's folder
// unless absolute. The outcome does not depend on the thread count or on timing. A
// failed entry is reported by path and reason; the others are still made.
#pragma once

#include "Manifest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct PackSummary {
    int files = 0;
    int frames = 0;
    int animations = 0;
    int sounds = 0;
    uintmax_t bytes = 0;
};

class AssetGenerator {
public:
    AssetGenerator(const Manifest& manifest, std::string sourceDir, std::string packDir);

    // Returns false when any entry failed; every failure is appended to *errors.
    bool run(unsigned threads, PackSummary* summary, std::vector<std::string>* errors);

private:
    bool makeEntry(const AssetEntry& entry, std::string* error) const;
    std::string sourcePath(const std::string& source) const;

    const Manifest& _manifest;
    std::string _sourceDir;
    std::string _packDir;
};

} // namespace assetgen
