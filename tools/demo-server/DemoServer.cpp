/*
 * Answers a client's requests from inside the same program, on the loopback address only. The
 * constructor loads the pictures and registers the routes; start() makes the bundle, binds the
 * port and runs the listener on its own thread, and stop() ends and joins it. Handlers run on the
 * library's worker threads, so the reports, their observer and the version text are shared under
 * one mutex. Addresses in the replies are built from the bound port, so they are right only once
 * start() has succeeded.
 */
#include "DemoServer.h"

#include "DemoAssets.h"

#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>

namespace demo {
namespace {

// These paths are shared by the routes and by the addresses handed out in configurationFor() and
// initReply(), so the two cannot drift apart.
constexpr const char* kInitPath = "/rpc/mobile/other/main/init/v2";
constexpr const char* kReportPaths[] = {"/rpc/mobile/advertise/show", "/rpc/mobile/advertise/click",
                                        "/rpc/mobile/advertise/event"};
constexpr const char* kVersionPath = "/cdn/ssl/version.txt";
constexpr const char* kBundlePath = "/cdn/ssl/ssl.zip";
// Ends in a slash, because file names are appended directly.
constexpr const char* kImagePath = "/cdn/img/";

// One entry of event_info. The key also names the event's page, so it must fit the page route's
// pattern of letters, digits and underscores.
struct Event {
    const char* key;
    const char* name;
    const char* button;
    const char* picture;
};

constexpr Event kEvents[] = {
    {"1", "봄맞이 이벤트", "자세히 보기", "event_1.png"},
    {"2", "새 이야기 출시", "보러 가기", "event_2.png"},
};

// One entry of popup_list; its place in the table decides its view_order.
struct Promotion {
    const char* package;
    const char* appleId;
    const char* text;
    const char* picture;
};

constexpr Promotion kPromotions[] = {
    {"org.storygame.demo.colors", "1000000011", "색칠 놀이", "promo_1.png"},
    {"org.storygame.demo.numbers", "1000000012", "숫자 놀이", "promo_2.png"},
    {"org.storygame.demo.songs", "1000000013", "동요 부르기", "promo_3.png"},
};

// The stamp of the sample promotion settings; the client keeps the first one it sees.
constexpr double kFixDate = 1704067200000.0;
// In milliseconds. An int holds 24 of these, 86,400,000, but overflows beyond 596.
constexpr int kHour = 3600 * 1000;

// page() replaces both %s marks itself; this is not passed to printf.
const char* const kPage = "<!doctype html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
                          "<body><h1>%s</h1><p>Served by the demo server.</p></body></html>";

using Json = rapidjson::Writer<rapidjson::StringBuffer>;

// The overloads are picked by the value's type. A string literal reaches the std::string one by
// conversion; a bool overload would take literals instead, since a pointer turns into bool more
// readily.
void put(Json& json, const char* key, int value)
{
    json.Key(key);
    json.Int(value);
}

// For times in milliseconds, which are too large for an int. A double holds such whole numbers
// exactly, and RapidJSON writes them with a trailing ".0".
void put(Json& json, const char* key, double value)
{
    json.Key(key);
    json.Double(value);
}

void put(Json& json, const char* key, const std::string& value)
{
    json.Key(key);
    json.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

// Puts the title into the heading and the page title. Each round replaces the first mark still
// left, so the title must not contain "%s" itself; it is inserted unescaped, and the route's
// pattern admits no character that would need escaping.
std::string page(const std::string& title)
{
    std::string html = kPage;
    for (int i = 0; i < 2; ++i) {
        html.replace(html.find("%s"), 2, title);
    }
    return html;
}

} // namespace

DemoServer::DemoServer() : _server(std::make_unique<httplib::Server>())
{
    for (size_t i = 0; i < kPictureFileCount; ++i) {
        const PictureFile& file = kPictureFiles[i];
        // Copies each file's bytes with their explicit size, as PNG data contains zero bytes.
        _images.emplace_back(file.name, std::string(reinterpret_cast<const char*>(file.bytes), file.size));
    }
    // One request per connection: a worker holding a kept-alive connection open does
    // not see the server stop until the client speaks or its wait runs out (a second
    // at the least), and stopping waits for every worker, which held up every exit of
    // a program that had talked to it. On loopback a connection costs next to nothing.
    _server->set_keep_alive_max_count(1);
    // Comes after the pictures are loaded: one route is made for each, and it keeps a reference to
    // the stored bytes.
    addRoutes();
}

// The handlers hold this object's pointer, so the listener must have ended before the members go.
DemoServer::~DemoServer()
{
    stop();
}

// Each step is a branch of one chain, and a non-empty reason at its end means failure. The port is
// bound on the caller's thread, so that a port in use is reported here and not lost in the
// listener. Port 0 lets the system choose one, which baseUrl() then shows.
bool DemoServer::start(int port, std::string* error)
{
    std::string reason;
    if (_thread.joinable()) {
        reason = "already running";
    } else if (_bundle.empty() && !makeBundle(&_bundle, &reason)) {
        _bundle.clear();
    } else if (port == 0) {
        _port = _server->bind_to_any_port("127.0.0.1");
        if (_port <= 0) {
            reason = "no free port on 127.0.0.1";
        }
    } else if (!_server->bind_to_port("127.0.0.1", port)) {
        reason = "cannot listen on 127.0.0.1:" + std::to_string(port);
    } else {
        _port = port;
    }
    if (!reason.empty()) {
        // The caller may pass null when it does not want the reason.
        if (error) {
            *error = reason;
        }
        return false;
    }
    // The port and the bundle are set before this thread exists, which is why handlers read them
    // without the lock.
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // Waits until the server really listens. Otherwise a stop() right after start() could come too
    // early to have an effect, and its join would wait on a listener that goes on running.
    while (!_server->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// May be called repeatedly, as a joined thread is no longer joinable. It must not be called from a
// handler or a report observer: it waits for the workers, and so for its own caller.
void DemoServer::stop()
{
    if (_thread.joinable()) {
        _server->stop();
        _thread.join();
    }
}

bool DemoServer::isRunning() const
{
    return _server->is_running();
}

std::string DemoServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(_port);
}

DemoServer::Configuration DemoServer::configurationFor(const std::string& base)
{
    return {
        {"initServer", base},
        {"reportServer", base},
        {"cdnBase", base + "/cdn"},
        {"sslVersionPage", base + kVersionPath},
        {"sslBundle", base + kBundlePath},
        {"privacyPageKorean", base + "/policy/privacy_ko.html"},
        {"privacyPageEnglish", base + "/policy/privacy_en.html"},
        {"termsPageKorean", base + "/policy/terms_ko.html"},
        {"termsPageEnglish", base + "/policy/terms_en.html"},
    };
}

// Read from the table of pictures rather than from the loaded files.
std::vector<std::string> DemoServer::imageNames()
{
    std::vector<std::string> names;
    for (const Picture& picture : kPictures) {
        names.emplace_back(picture.name);
    }
    return names;
}

// Builds the reply anew for each request, so the time and the port in it are current.
std::string DemoServer::initReply() const
{
    const std::string images = baseUrl() + kImagePath;
    const double now = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count());
    rapidjson::StringBuffer buffer;
    Json json(buffer);
    json.StartObject();
    json.Key("status_info");
    json.StartObject();
    put(json, "use_banner", 1);
    put(json, "use_interstitial", 1);
    put(json, "language", "korean");
    put(json, "version_code", 1);
    put(json, "active", 1);
    json.EndObject();

    json.Key("youtube_info");
    json.StartObject();
    put(json, "link", baseUrl() + "/video/channel.html");
    put(json, "img", images + "youtube_icon.png");
    json.EndObject();

    json.Key("more_info");
    json.StartObject();
    put(json, "view_order", 1);
    put(json, "package", "org.storygame.demo.more");
    put(json, "apple_id", "1000000001");
    put(json, "icon", images + "more_icon.png");
    json.EndObject();

    json.Key("event_info");
    json.StartArray();
    for (const Event& event : kEvents) {
        json.StartObject();
        put(json, "tbl_key", event.key);
        put(json, "event_name", event.name);
        // In milliseconds, like the times: one day.
        put(json, "interval", 24 * kHour);
        // Served by the page route: key "1" gives /event/1.html, titled "event 1".
        put(json, "event_link", baseUrl() + "/event/" + event.key + ".html");
        put(json, "img_url", images + event.picture);
        put(json, "btn_text", event.button);
        put(json, "fix_date", kFixDate);
        json.EndObject();
    }
    json.EndArray();

    json.Key("popup_list");
    json.StartArray();
    int order = 1;
    for (const Promotion& promotion : kPromotions) {
        json.StartObject();
        put(json, "view_order", order++);
        put(json, "package", promotion.package);
        put(json, "apple_id", promotion.appleId);
        put(json, "img_text", promotion.text);
        // Here img_url is only the folder and img the file name, while an event's img_url is the
        // complete address.
        put(json, "img_url", images);
        put(json, "img", promotion.picture);
        put(json, "fix_date", kFixDate);
        json.EndObject();
    }
    json.EndArray();

    put(json, "popup_period", 1);
    put(json, "review_period", 7);
    put(json, "time", now);
    json.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool DemoServer::isOwnOrigin(const std::string& origin) const
{
    const std::string port = ":" + std::to_string(_port);
    return origin == "http://127.0.0.1" + port || origin == "http://localhost" + port;
}

// Adds a folder of files and a configuration for the page in it. Belongs before start(), as it
// changes the handlers that running workers read. When the folder cannot be mounted, nothing else
// is registered.
bool DemoServer::serveWebPage(const std::string& folder)
{
    if (!_server->set_mount_point("/", folder)) {
        return false;
    }
    _server->Get("/web/config.json", [](const httplib::Request& request, httplib::Response& response) {
        // Without a server parameter the Host header is used, so a page opened as localhost is
        // given localhost addresses and stays within its origin.
        const std::string base = request.has_param("server") ? request.get_param_value("server")
                                                             : "http://" + request.get_header_value("Host");
        if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) {
            response.status = 400;
            response.set_content("server: an http or https address\n", "text/plain");
            return;
        }
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        writer.StartObject();
        for (const auto& [key, value] : configurationFor(base)) {
            writer.Key(key.c_str());
            writer.String(value.c_str());
        }
        writer.EndObject();
        response.set_content(text.GetString(), "application/json");
    });
    // Runs after routing, so these headers also reach the replies of the routes made in
    // addRoutes().
    _server->set_post_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // Shared memory, which the page's threads need, is given only to an isolated page.
        response.set_header("Cross-Origin-Opener-Policy", "same-origin");
        response.set_header("Cross-Origin-Embedder-Policy", "require-corp");
        response.set_header("Cross-Origin-Resource-Policy", "same-origin");
        const std::string origin = request.get_header_value("Origin");
        if (isOwnOrigin(origin)) {
            // Repeats the caller's own origin, so that a page opened under one of the two host
            // names can read replies fetched under the other.
            response.set_header("Access-Control-Allow-Origin", origin);
        }
        // Sent even when the origin is not accepted, so that a cache does not reuse a reply made
        // for another origin.
        response.set_header("Vary", "Origin");
    });
    return true;
}

// Connects paths to handlers. Those that need the server's state capture this.
void DemoServer::addRoutes()
{
    _server->Post(kInitPath, [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(initReply(), "application/json");
    });
    for (const char* path : kReportPaths) {
        _server->Post(path, [this](const httplib::Request& request, httplib::Response& response) {
            record(request.path, request.body);
            response.set_content("{}", "application/json");
        });
    }
    _server->Get("/demo/reports", [this](const httplib::Request&, httplib::Response& response) {
        std::string text;
        // reports() returns a copy, so the text is built without holding the lock.
        for (const Report& report : reports()) {
            text += printable(report);
        }
        response.set_content(text, "text/plain; charset=utf-8");
    });
    _server->Get(kVersionPath, [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(sslVersion(), "text/plain");
    });
    _server->Get(kBundlePath, [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(_bundle, "application/zip");
    });
    for (const auto& [name, png] : _images) {
        // A structured binding cannot be captured by a lambda in C++17, hence the named reference.
        // It refers to the string inside _images, not to the loop's variable, so _images must not
        // change once the routes exist.
        const std::string& bytes = png;
        _server->Get(kImagePath + name, [&bytes](const httplib::Request&, httplib::Response& response) {
            response.set_content(bytes, "image/png");
        });
    }
    // Answers all policy, event and video pages: /policy/privacy_ko.html becomes a page titled
    // "policy privacy_ko".
    _server->Get(R"(/(policy|event|video)/([A-Za-z0-9_]+)\.html)",
                 [](const httplib::Request& request, httplib::Response& response) {
                     response.set_content(page(request.matches[1].str() + " " + request.matches[2].str()),
                                          "text/html; charset=utf-8");
                 });
}

// Stores the report first and then tells the observer, on the worker thread that handled the
// request.
void DemoServer::record(const std::string& path, const std::string& body)
{
    ReportObserver observer;
    Report report{path, body};
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _reports.push_back(report);
        // Copied under the lock but called after it is released, so an observer may call reports()
        // or clearReports() without blocking on a mutex its own thread holds. One just replaced
        // may still get a last call.
        observer = _observer;
    }
    if (observer) {
        observer(report);
    }
}

std::vector<DemoServer::Report> DemoServer::reports() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _reports;
}

void DemoServer::clearReports()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _reports.clear();
}

void DemoServer::setReportObserver(ReportObserver observer)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _observer = std::move(observer);
}

// Splits the body at each '&' and leaves its encoding as it is: "a=1&b=2" gives two indented lines
// under the path.
std::string DemoServer::printable(const Report& report)
{
    std::string text = "POST " + report.path + "\n";
    size_t start = 0;
    // The <= lets an empty body, or the nothing after a final '&', still give one blank indented
    // line. The loop ends because the last piece moves start to one past the size.
    while (start <= report.body.size()) {
        size_t end = report.body.find('&', start);
        if (end == std::string::npos) {
            end = report.body.size();
        }
        text += "    " + report.body.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return text;
}

// Takes effect at the next request for the version page, without a restart.
void DemoServer::setSslVersion(const std::string& version)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _sslVersion = version;
}

// Returns a copy, since a reference could be read while setSslVersion() changes the text.
std::string DemoServer::sslVersion() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _sslVersion;
}

} // namespace demo
