// demo-server: the stand-in for the maker's server and CDN, on 127.0.0.1.
//   demo-server [--port N]     serve until interrupted (default port 8765, 0 = any free port)
//   demo-server --web DIR      also serve the web build's page from DIR (build-web/web)
//   demo-server --print-init   print the sample init reply and exit
// Each report is printed to standard output as it arrives.
#include "DemoServer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int)
{
    g_stop = true;
}

int usage()
{
    std::cerr << "usage: demo-server [--port N] [--web DIR] | --print-init\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int port = demo::DemoServer::kDefaultPort;
    bool printInit = false;
    std::string webFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 65535) {
                return usage();
            }
            port = static_cast<int>(value);
        } else if (arg == "--web" && i + 1 < argc) {
            webFolder = argv[++i];
        } else if (arg == "--print-init") {
            printInit = true;
        } else {
            return usage();
        }
    }

    demo::DemoServer server;
    if (printInit) {
        std::cout << server.initReply() << "\n";
        return 0;
    }
    server.setReportObserver([](const demo::DemoServer::Report& report) {
        std::cout << demo::DemoServer::printable(report) << std::flush;
    });
    if (!webFolder.empty() && !server.serveWebPage(webFolder)) {
        std::cerr << "demo-server: no folder " << webFolder << " to serve the page from\n";
        return 1;
    }
    std::string error;
    if (!server.start(port, &error)) {
        std::cerr << "demo-server: " << error << "\n";
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::cout << "demo-server: serving on " << server.baseUrl() << std::endl;
    if (!webFolder.empty()) {
        std::cout << "demo-server: the game's page is " << server.baseUrl() << "/" << std::endl;
    }
    while (!g_stop && server.isRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    server.stop();
    return 0;
}
