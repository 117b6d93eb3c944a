// The app package's assets, asked of the host activity: `assetKindJni` (0 missing,
// 1 file, 2 folder) and `readAssetJni` (the whole file, or null). Installed by the GL
// view at the first surface, with "" as the only search path, so the names asked are
// the package's asset names ("sound/ui_base_4.mp3"). A host without the methods, or
// one that throws, answers "missing" (with one log line from the bridge). Main thread.
#pragma once

#include "engine/base/FileSource.h"

class JniFileSource : public engine::FileSource {
public:
    Kind kind(const std::string& name) const override;
    bool read(const std::string& name, std::vector<unsigned char>* out) const override;
};
