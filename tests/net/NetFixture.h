// What the net tests share: a fresh game state (GameDriver), a host that records the
// advertising calls, a real HTTP server on 127.0.0.1 that records every request, the
// RPC client created fresh and pointed at that server, and a frame pump that waits
// for real network answers.
#pragma once

#include "app/AppConfig.h"
#include "app/HostBridge.h"
#include "app/Util.h"
#include "net/CommonRPC.h"
#include "support/LocalHttpServer.h"
#include "support/game/FakeHost.h"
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

using testing_support::LocalServer;
using testing_support::SeenRequest;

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

    // Runs frames until `done` holds or `seconds` pass; the server link's answers take longer.
    static bool pumpUntil(const std::function<bool()>& done, double seconds = 5.0)
    {
        return testing_support::pumpUntil(done, seconds);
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

    testing_support::FakeHost host; // records the advertising switches it is handed
    testing_support::GameDriver driver;
    LocalServer server;
};

} // namespace nettest
