// The process-wide client of the maker's RPC server and CDN (`CommonRPC::_instance`,
// created by whichever code needs it first and never destroyed). It fetches the init
// data at each title scene's start, applies the reply to Util, fetches the pictures
// the reply names into the writable directory one at a time, and reports completion
// once through the start callback. It sends fire-and-forget reports of what the user
// saw and tapped, and can refresh the certificate bundle before the init request.
// The base addresses come from AppConfig.
//
// How it fails: every failure of an exchange whose outcome matters (the init request,
// a picture, the bundle refresh) calls the callback with false, when one is set; a
// reply that is not a JSON object is such a failure and changes nothing. A failed
// report has no effect. Main thread only; the engine's HTTP client calls back there.
#pragma once

#include "net/MyDownloaderDelegate.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class HttpClient;
class HttpResponse;
} // namespace engine

class Parameter;

class CommonRPC : public MyDownloaderDelegate {
public:
    using ResultCallback = std::function<void(bool)>;

    static CommonRPC* _instance;

    static constexpr const char* kInitPath = "/rpc/mobile/other/main/init/v2";
    static constexpr const char* kShowPath = "/rpc/mobile/advertise/show";
    static constexpr const char* kClickPath = "/rpc/mobile/advertise/click";
    static constexpr const char* kEventPath = "/rpc/mobile/advertise/event";

    CommonRPC();
    ~CommonRPC() override;

    void onError(MyDownloader::ErrorCode code) override;
    void onProgress(int percent) override;
    void onSuccess() override;

    std::vector<std::string> imageQueue; // picture addresses still to fetch, front first
    ResultCallback resultCallback;       // may be empty

    // Replaces the callback, then sends the init request. The callback hears once:
    // true when the reply was applied and every picture is in place, false on the first failure.
    void startNetwork(ResultCallback callback);
    void setCallback(ResultCallback callback);
    void requestInitData();
    // "show" and "click" (exactly so) go to their own paths with the target package;
    // any other action goes to the bare report address without it.
    void setUserAction(const std::string& action, const std::string& packageId, const std::string& os,
                       const std::string& country, int home, int list, int banner, int popup,
                       const std::string& targetPackage);
    void setEventAction(const std::string& packageId, const std::string& os, const std::string& country,
                        const std::string& type, const std::string& eventName);

    void onHttpInitResultData(engine::HttpClient* client, engine::HttpResponse* response);
    // The parsing of an init reply: applies it to Util and appends its pictures to the
    // queue. False, with nothing changed, when the body is not a JSON object.
    bool applyInitReply(const std::string& body);

    void requestImageDownload();
    void resultImageDownload(engine::HttpClient* client, engine::HttpResponse* response);
    // Where the picture cached under `fileName` lies: the writable path + fileName, or ""
    // when the name is not a plain file name (empty, or holding "/" or ".."), which
    // could reach outside the writable directory. For the pictures' users too.
    static std::string cachedImagePath(const std::string& fileName);

    // The certificate bundle refresh: the version page, then, when it differs from the
    // installed version, the bundle; then the init request.
    void checkSSLFile();
    void requestSSLVersion();
    void onHttpRequestSSLVersionCompleted(engine::HttpClient* client, engine::HttpResponse* response);
    void downloadSSLFILE();

private:
    using ResponseHandler = void (CommonRPC::*)(engine::HttpClient*, engine::HttpResponse*);

    // Sends one request; a null handler makes it fire-and-forget.
    void send(bool post, const std::string& url, const std::string& body, ResponseHandler handler);
    void sendReport(const std::string& url, Parameter& parameters);
    // Tells the caller of the current start, when there is one.
    void finish(bool succeeded);
    // Frees the refresh's downloader on the next frame: it may be the one calling now.
    void retireDownloader();

    bool _imageInFlight = false;
    std::string _pendingSslVersion;               // stored once its bundle is unpacked
    std::unique_ptr<MyDownloader> _sslDownloader; // the refresh in progress
    // Answers hold a weak reference, so none reaches a destroyed client.
    std::shared_ptr<char> _alive;
};
