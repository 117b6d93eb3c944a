// The client's life, its requests and its reports. The init reply, the picture cache
// and the certificate bundle refresh have files of their own.
#include "net/CommonRPC.h"

#include "app/AppConfig.h"
#include "app/Util.h"
#include "net/Parameter.h"

#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"

// The constructor does not set this; the code that creates the client has to store it here.
CommonRPC* CommonRPC::_instance = nullptr;

// The token's value is unused; only its lifetime matters. It goes with the client, and the weak
// references held by pending answers then expire.
CommonRPC::CommonRPC() : _alive(std::make_shared<char>(0)) {}

CommonRPC::~CommonRPC() = default;

void CommonRPC::startNetwork(ResultCallback callback)
{
    resultCallback = std::move(callback);
    requestInitData();
}

void CommonRPC::setCallback(ResultCallback callback)
{
    // finish reads the callback when the outcome arrives, so a request under way reports to the
    // one set last. An empty one silences the outcome without stopping the request.
    resultCallback = std::move(callback);
}

void CommonRPC::finish(bool succeeded)
{
    // A copy: the callback may start the network again, which replaces resultCallback.
    const ResultCallback callback = resultCallback;
    if (callback) {
        callback(succeeded);
    }
}

void CommonRPC::send(bool post, const std::string& url, const std::string& body, ResponseHandler handler)
{
    auto* request = new engine::HttpRequest();
    request->setUrl(url);
    request->setRequestType(post ? engine::HttpRequest::Type::POST : engine::HttpRequest::Type::GET);
    if (post) {
        request->setRequestData(body.data(), body.size());
    }
    if (handler) {
        // The answer may come long after this call. It captures the raw pointer together with a
        // weak token and looks at the token first, so the client's members are not touched once it
        // is gone.
        std::weak_ptr<char> alive = _alive;
        request->setResponseCallback(
            [this, alive, handler](engine::HttpClient* client, engine::HttpResponse* response) {
                if (!alive.expired()) {
                    (this->*handler)(client, response);
                }
            });
    }
    engine::HttpClient::getInstance()->send(request);
    // Gives up the reference from new; the HTTP client must hold its own until the answer.
    request->release();
}

// The answer handler carries the start on: it applies the reply and works through the pictures,
// and the result callback is called at the end of that chain.
void CommonRPC::requestInitData()
{
    Util* util = Util::getInstance();
    Parameter parameters;
    parameters.putData("package_name", util->getPackageID());
    parameters.putData("os", util->getOS());
    send(true, AppConfig::getInstance()->get(AppConfig::kInitServer) + kInitPath, parameters.makeParameters(),
         &CommonRPC::onHttpInitResultData);
}

void CommonRPC::sendReport(const std::string& url, Parameter& parameters)
{
    send(true, url, parameters.makeParameters(), nullptr);
}

void CommonRPC::setUserAction(const std::string& action, const std::string& packageId, const std::string& os,
                              const std::string& country, int home, int list, int banner, int popup,
                              const std::string& targetPackage)
{
    Parameter parameters;
    parameters.putData("package", packageId);
    parameters.putData("os", os);
    parameters.putData("country", country);
    parameters.putData("home", home);
    parameters.putData("list", list);
    parameters.putData("banner", banner);
    parameters.putData("popup", popup);
    // The paths begin with a slash, so the configured address must end without one. A click names
    // its target as click_package, a show as popup_package.
    std::string url = AppConfig::getInstance()->get(AppConfig::kReportServer);
    if (action == "click") {
        parameters.putData("click_package", targetPackage);
        url += kClickPath;
    } else if (action == "show") {
        parameters.putData("popup_package", targetPackage);
        url += kShowPath;
    }
    sendReport(url, parameters);
}

// Unlike in setUserAction, the path is the same for each type; type and eventName travel only as
// data.
void CommonRPC::setEventAction(const std::string& packageId, const std::string& os,
                               const std::string& country, const std::string& type,
                               const std::string& eventName)
{
    Parameter parameters;
    parameters.putData("package", packageId);
    parameters.putData("os", os);
    parameters.putData("country", country);
    parameters.putData("type", type);
    parameters.putData("event_name", eventName);
    sendReport(AppConfig::getInstance()->get(AppConfig::kReportServer) + kEventPath, parameters);
}
