// What the tests of the HTTP client, the downloader and the server link share: a real
// HTTP server on 127.0.0.1 that records what it was asked, raw loopback sockets for
// servers that misbehave, a gate that holds handlers back, and frames run until
// something has happened. For the suites that link cpp-httplib.
#pragma once

#include "engine/runtime/Director.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// True while pumpUntil runs a frame.
inline bool g_inMainLoop = false;

// Runs frames with a short real sleep between them until `done` holds or `seconds` pass.
inline bool pumpUntil(const std::function<bool()>& done, double seconds = 2.0)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (done()) {
            return true;
        }
        g_inMainLoop = true;
        engine::Director::getInstance()->mainLoop(1.0f / 60);
        g_inMainLoop = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

inline std::string loopbackUrl(int port, const std::string& path)
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// A TCP socket bound to a free port of 127.0.0.1, listening when backlog is above 0.
inline int openLoopbackSocket(int backlog, int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    if (backlog > 0) {
        ::listen(fd, backlog);
    }
    return fd;
}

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
            std::lock_guard<std::mutex> lock(_mutex);
            _order.push_back(request.path);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
            std::lock_guard<std::mutex> lock(_mutex);
            _seen.push_back({request.method, request.path, request.body});
        });
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        _thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void stop()
    {
        if (_thread.joinable()) {
            server.stop();
            _thread.join();
        }
    }
    std::string url(const std::string& path = "") const { return loopbackUrl(port, path); }
    // The requests answered so far, in the order they were answered.
    std::vector<SeenRequest> requests()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _seen;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _seen.size();
    }
    // The paths in the order the requests arrived.
    std::vector<std::string> paths()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _order;
    }

    httplib::Server server;
    int port = 0;

private:
    std::thread _thread;
    std::mutex _mutex;
    std::vector<SeenRequest> _seen;
    std::vector<std::string> _order;
};

// Holds server handlers back until the test lets them go (or a few seconds pass).
class Gate {
public:
    void wait()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _cv.wait_for(lock, std::chrono::seconds(3), [this] { return _open; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _open = true;
        _cv.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    bool _open = false;
};

} // namespace testing_support
