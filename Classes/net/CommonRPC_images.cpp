// The picture cache: every picture the init reply names is fetched once into the
// writable directory, one at a time, front of the queue first, and kept forever.
#include "net/CommonRPC.h"

#include "app/Util.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Writes the body beside `path` and renames it there only when all of it was
// written, so an interrupted write never leaves a picture that looks cached.
bool writeWhole(const std::string& path, const std::vector<char>& body)
{
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        engine::log("CommonRPC: cannot create %s: %s", temporary.c_str(), std::strerror(errno));
        return false;
    }
    // An empty body has no buffer to hand to fwrite (its data may be null).
    const bool written = body.empty() || std::fwrite(body.data(), 1, body.size(), file) == body.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!written || !closed) {
        engine::log("CommonRPC: cannot write %s: %s", temporary.c_str(),
                    std::strerror(written ? errno : writeError));
        files->removeFile(temporary);
        return false;
    }
    if (!files->renameFile(temporary, path)) {
        files->removeFile(temporary);
        return false;
    }
    return true;
}

} // namespace

std::string CommonRPC::cachedImagePath(const std::string& fileName)
{
    const bool plain = !fileName.empty() && fileName.find('/') == std::string::npos &&
                       fileName.find("..") == std::string::npos && fileName.find('\0') == std::string::npos;
    return plain ? engine::FileUtils::getInstance()->getWritablePath() + fileName : std::string();
}

void CommonRPC::requestImageDownload()
{
    // The answer to the picture in flight goes on with the queue.
    if (_imageInFlight) {
        return;
    }
    engine::FileUtils* files = engine::FileUtils::getInstance();
    while (!imageQueue.empty()) {
        const std::string url = imageQueue.front();
        const std::string path = cachedImagePath(Util::getImageName(url));
        if (path.empty()) {
            engine::log("CommonRPC: picture %s has no plain local file name; skipped", url.c_str());
            imageQueue.erase(imageQueue.begin());
            continue;
        }
        if (files->isFileExist(path)) {
            imageQueue.erase(imageQueue.begin());
            continue;
        }
        _imageInFlight = true;
        send(false, url, std::string(), &CommonRPC::resultImageDownload);
        return;
    }
    finish(true);
}

void CommonRPC::resultImageDownload(engine::HttpClient*, engine::HttpResponse* response)
{
    _imageInFlight = false;
    if (!response || !response->isSucceed()) {
        finish(false);
        return;
    }
    // The picture asked for; the queue's front unless the queue was emptied meanwhile.
    const std::string url = response->getHttpRequest()->getUrl();
    const std::string path = cachedImagePath(Util::getImageName(url));
    if (!path.empty()) {
        writeWhole(path, *response->getResponseData());
    }
    if (!imageQueue.empty() && imageQueue.front() == url) {
        imageQueue.erase(imageQueue.begin());
    }
    requestImageDownload();
}
