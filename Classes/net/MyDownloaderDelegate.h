// What a MyDownloader reports: an error, the download's progress in percent, and the
// end of a download whose archive was unpacked. Every call arrives on the main thread.
#pragma once

#include "net/MyDownloader.h"

class MyDownloaderDelegate {
public:
    virtual ~MyDownloaderDelegate() = default;
    virtual void onError(MyDownloader::ErrorCode code) = 0;
    virtual void onProgress(int percent) = 0;
    virtual void onSuccess() = 0;
};
