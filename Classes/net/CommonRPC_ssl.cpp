// The certificate bundle refresh: the CDN's version page decides whether the bundle
// is fetched and unpacked into the writable directory before the init request. The
// installed version is stored only once its bundle is in place, so a failed refresh
// is tried again by the next check.
#include "net/CommonRPC.h"

#include "app/AppConfig.h"
#include "app/SettingsKeys.h"

#include "engine/base/FileUtils.h"
#include "engine/net/HttpResponse.h"
#include "engine/runtime/Director.h"
#include "engine/store/UserDefault.h"
#include "engine/timing/Scheduler.h"

void CommonRPC::checkSSLFile()
{
    requestSSLVersion();
}

void CommonRPC::requestSSLVersion()
{
    send(false, AppConfig::getInstance()->get(AppConfig::kSslVersionPage), std::string(),
         &CommonRPC::onHttpRequestSSLVersionCompleted);
}

void CommonRPC::onHttpRequestSSLVersionCompleted(engine::HttpClient*, engine::HttpResponse* response)
{
    if (!response || !response->isSucceed()) {
        finish(false);
        return;
    }
    const std::vector<char>& data = *response->getResponseData();
    const std::string version(data.begin(), data.end());
    const std::string installed =
        engine::UserDefault::getInstance()->getStringForKey(SettingsKeys::kCurrentSslVersion, "0");
    if (version == installed) {
        requestInitData();
        return;
    }
    _pendingSslVersion = version;
    downloadSSLFILE();
}

void CommonRPC::downloadSSLFILE()
{
    retireDownloader();
    _sslDownloader = std::make_unique<MyDownloader>(AppConfig::getInstance()->get(AppConfig::kSslBundle),
                                                    engine::FileUtils::getInstance()->getWritablePath());
    _sslDownloader->setDelegate(this);
    _sslDownloader->download();
}

void CommonRPC::retireDownloader()
{
    if (!_sslDownloader) {
        return;
    }
    std::shared_ptr<MyDownloader> retired(_sslDownloader.release());
    retired->setDelegate(nullptr);
    engine::Director::getInstance()->getScheduler()->performFunctionInMainThread([retired] {});
}

void CommonRPC::onError(MyDownloader::ErrorCode)
{
    retireDownloader();
    finish(false);
}

void CommonRPC::onProgress(int) {}

void CommonRPC::onSuccess()
{
    retireDownloader();
    engine::UserDefault* store = engine::UserDefault::getInstance();
    store->setStringForKey(SettingsKeys::kCurrentSslVersion, _pendingSslVersion);
    store->flush();
    requestInitData();
}
