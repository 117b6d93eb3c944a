// A stand-in for the maker's RPC server and CDN, on 127.0.0.1: the init endpoint
// (a sample reply whose pictures it serves itself), the three report endpoints
// (which record what they receive), the certificate bundle's version page and its
// "ssl.zip" (made at start), and the policy and event pages. It runs on a thread of
// its own, so the `demo-server` program, the desktop program and tests can all run
// it in-process.
//
// How it fails: start returns false with the reason when the port cannot be bound or
// the bundle cannot be made; a request it has no answer for gets 404. Never throws.
// Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace demo {

class DemoServer {
public:
    static constexpr int kDefaultPort = 8765;

    struct Report {
        std::string path; // e.g. "/rpc/mobile/advertise/show"
        std::string body; // the form body as received
    };
    using ReportObserver = std::function<void(const Report&)>;
    using Configuration = std::vector<std::pair<std::string, std::string>>;

    DemoServer();
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Serves on 127.0.0.1:port (0: any free port) until stop. False, with the reason
    // in `error`, when it could not start.
    bool start(int port = 0, std::string* error = nullptr);
    void stop();
    bool isRunning() const;
    int port() const { return _port; }
    // "http://127.0.0.1:<port>".
    std::string baseUrl() const;

    // The configuration values (the keys of the game's config.json) that point the
    // game at the server whose base address is `base`, laid out as this one is.
    static Configuration configurationFor(const std::string& base);
    Configuration configuration() const { return configurationFor(baseUrl()); }

    // The init reply as served now: status, both icons, two events, three promotions.
    std::string initReply() const;
    // The file names of the pictures it serves under /cdn/img/.
    static std::vector<std::string> imageNames();

    // What the report endpoints received, in arrival order.
    std::vector<Report> reports() const;
    void clearReports();
    // Called on a server thread with each report as it arrives; null clears it.
    void setReportObserver(ReportObserver observer);
    // One line: the path, then each pair of the body on its own indented line.
    static std::string printable(const Report& report);

    // Serves the files of `folder` (the web build's page, its script, WebAssembly and
    // asset pack) under "/", and /web/config.json: this server's configuration, or with
    // ?server=BASE that of a server at BASE. Every answer then carries the headers that
    // make the page cross-origin isolated (its threads need shared memory), and an
    // answer to a request from the page's own origin says that origin may read it.
    // False when the folder does not exist. Before start.
    bool serveWebPage(const std::string& folder);

    // The text of the version page; the bundle itself stays the same.
    void setSslVersion(const std::string& version);
    std::string sslVersion() const;
    const std::string& sslBundle() const { return _bundle; }

private:
    void addRoutes();
    bool isOwnOrigin(const std::string& origin) const;
    void record(const std::string& path, const std::string& body);

    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;

    mutable std::mutex _mutex;
    std::vector<Report> _reports;
    ReportObserver _observer;
    std::string _sslVersion = "1";
    std::string _bundle;                                      // ssl.zip, made by start
    std::vector<std::pair<std::string, std::string>> _images; // name, PNG bytes
};

} // namespace demo
