// What the net tests share: a fresh game state (GameDriver), a host that records the
// advertising calls, a real HTTP server on 127.0.0.1 that records every request, the
// RPC client created fresh and pointed at that server, and a frame pump that waits
// for real network answers.
#pragma once

#include "app/AppConfig.h"
#include "app/HostBridge.h"
#include "app/Util.h"
#include "net/CommonRPC.h"
#include "support/game/GameDriver.h"

#include "engine/net/HttpClient.h"
#include "engine/runtime/Director.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// A host with a package id that records the advertising switches it is handed.
class NetHost : public HostBridge {
public:
    std::vector<int> banners, interstitials;

    bool has(Method) override { return true; }
    bool makeVideoViewJni() override { return true; }
    bool stopMusicJni() override { return true; }
    bool moveYoutubeJni(const std::string&) override { return true; }
    bool moveAppStoreJNI(const std::string&) override { return true; }
    bool showWebViewJNI(const std::string&) override { return true; }
    bool moveWebView(const std::string&) override { return true; }
    std::optional<bool> isWifiConnectedJNI() override { return true; }
    std::optional<bool> isNetWorkConnectedJNI() override { return true; }
    std::optional<int> getVersionCodeJni() override { return 1; }
    std::optional<std::string> getPackageID() override { return std::string("test.story"); }
    bool forceUpdateAppJNI() override { return true; }
    bool initBannerJNI(int value) override
    {
        banners.push_back(value);
        return true;
    }
    bool initInterstitialJNI(int value) override
    {
        interstitials.push_back(value);
        return true;
    }
};

struct SeenRequest {
    std::string method, path, body;
};

// A real HTTP server on 127.0.0.1 and a free port; routes are added before start().
// Every request is recorded: its path in arrival order, and the whole request (body
// included) once it has been answered.
class LocalServer {
public:
    ~LocalServer() { stop(); }
    void start()
    {
        // One request per connection: stopping never waits for an idle keep-alive.
        server.set_keep_alive_max_count(1);
        server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(request.path);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back({request.method, request.path, request.body});
        });
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void stop()
    {
        if (thread.joinable()) {
            server.stop();
            thread.join();
        }
    }
    std::string url(const std::string& path = "") const
    {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    std::vector<SeenRequest> requests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
    // The paths in the order the requests arrived.
    std::vector<std::string> paths()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return order;
    }

    httplib::Server server;
    int port = 0;

private:
    std::thread thread;
    std::mutex mutex;
    std::vector<SeenRequest> seen;
    std::vector<std::string> order;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool fileExists(const std::string& path)
{
    return std::ifstream(path).good();
}

class NetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostBridge::install(&host);
        AppConfig::destroyInstance();
        forgetClient();
    }
    void TearDown() override
    {
        // In-flight answers die with the client, so none reaches the next test.
        engine::HttpClient::destroyInstance();
        forgetClient();
        AppConfig::destroyInstance();
        server.stop();
    }

    // Starts the server and points every configured address at it.
    void startServer() { startServer(server); }
    static void startServer(LocalServer& local)
    {
        local.start();
        AppConfig* config = AppConfig::getInstance();
        config->set(AppConfig::kInitServer, local.url());
        config->set(AppConfig::kReportServer, local.url());
        config->set(AppConfig::kSslVersionPage, local.url("/ssl/version.txt"));
        config->set(AppConfig::kSslBundle, local.url("/ssl/ssl.zip"));
    }

    // A fresh client, as in a new process.
    static void forgetClient()
    {
        delete CommonRPC::_instance;
        CommonRPC::_instance = nullptr;
    }

    // The client, created as every user creates it.
    static CommonRPC* rpc()
    {
        if (!CommonRPC::_instance) {
            CommonRPC::_instance = new CommonRPC();
        }
        return CommonRPC::_instance;
    }

    // Runs frames with a short real sleep between them until `done` holds or `seconds` pass.
    static bool pumpUntil(const std::function<bool()>& done, double seconds = 5.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) {
                return true;
            }
            engine::Director::getInstance()->mainLoop(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // Runs frames for a while so that anything still on its way would have arrived.
    static void settle(double seconds = 0.2)
    {
        pumpUntil([] { return false; }, seconds);
    }

    // Starts the network and waits for its one answer; the answers are counted.
    std::vector<bool> startAndWait(double seconds = 5.0)
    {
        auto results = std::make_shared<std::vector<bool>>();
        rpc()->startNetwork([results](bool ok) { results->push_back(ok); });
        pumpUntil([&] { return !results->empty(); }, seconds);
        settle(0.05);
        return *results;
    }

    std::string writable() const { return driver.writablePath(); }

    NetHost host;
    testing_support::GameDriver driver;
    LocalServer server;
};

} // namespace nettest
