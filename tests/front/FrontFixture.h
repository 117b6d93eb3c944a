// What the title scene's tests share: a fresh game state, a host whose answers a test
// sets and whose calls it records, a real HTTP server on 127.0.0.1 that answers the
// init request with a reply the test shapes and serves real PNG pictures, and frames
// pumped with short real sleeps until the server's answers have arrived.
#pragma once

#include "net/NetFixture.h"
#include "support/game/FakeHost.h"

#include "app/ScenePointers.h"
#include "app/SettingsKeys.h"
#include "app/Util.h"
#include "demo-server/DemoAssets.h"
#include "front/MainScene.h"

#include "engine/audio/AudioLog.h"
#include "engine/scene/Scene.h"
#include "engine/store/UserDefault.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <map>
#include <string>
#include <vector>

namespace fronttest {

struct Event {
    std::string key, name, button, picture;
    double interval = 3600000.0;
    std::string link{}; // empty: http://event.test/<key>
};
struct Promotion {
    std::string package, text, picture;
};

// The init reply a test shapes; `json()` writes it as the server sends it.
struct Reply {
    int active = 1;
    int versionCode = 1;
    std::string moreIcon = "more_icon.png";
    std::string youtubeIcon = "youtube_icon.png";
    std::string videoLink = "http://video.test/channel";
    std::string morePackage = "test.more";
    std::vector<Event> events;
    std::vector<Promotion> promotions;
    int popupPeriod = 1;
    double time = 1.7e12;
    double fixDate = 1.6e12;

    std::string json(const std::string& images) const
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
        const auto put = [&out](const char* key, const std::string& value) {
            out.Key(key);
            out.String(value.c_str());
        };
        out.StartObject();
        out.Key("status_info");
        out.StartObject();
        out.Key("version_code");
        out.Int(versionCode);
        out.Key("active");
        out.Int(active);
        out.EndObject();
        out.Key("youtube_info");
        out.StartObject();
        put("link", videoLink);
        put("img", images + youtubeIcon);
        out.EndObject();
        out.Key("more_info");
        out.StartObject();
        put("package", morePackage);
        put("icon", images + moreIcon);
        out.EndObject();
        out.Key("event_info");
        out.StartArray();
        for (const Event& e : events) {
            out.StartObject();
            put("tbl_key", e.key);
            put("event_name", e.name);
            out.Key("interval");
            out.Double(e.interval);
            put("event_link", e.link.empty() ? "http://event.test/" + e.key : e.link);
            put("img_url", images + e.picture);
            put("btn_text", e.button);
            out.Key("fix_date");
            out.Double(fixDate);
            out.EndObject();
        }
        out.EndArray();
        out.Key("popup_list");
        out.StartArray();
        for (const Promotion& p : promotions) {
            out.StartObject();
            put("package", p.package);
            put("img_text", p.text);
            put("img_url", images);
            put("img", p.picture);
            out.Key("fix_date");
            out.Double(fixDate);
            out.EndObject();
        }
        out.EndArray();
        out.Key("popup_period");
        out.Int(popupPeriod);
        out.Key("time");
        out.Double(time);
        out.EndObject();
        return buffer.GetString();
    }
};

class FrontTest : public nettest::NetTest {
protected:
    void SetUp() override
    {
        nettest::NetTest::SetUp();
        HostBridge::install(&frontHost);
        // A title creates the client itself; a fresh one per test.
        AppConfig::getInstance()->set(AppConfig::kPrivacyPageKorean, "http://pages.test/privacy_ko");
        AppConfig::getInstance()->set(AppConfig::kPrivacyPageEnglish, "http://pages.test/privacy_en");
        AppConfig::getInstance()->set(AppConfig::kTermsPageKorean, "http://pages.test/terms_ko");
        AppConfig::getInstance()->set(AppConfig::kTermsPageEnglish, "http://pages.test/terms_en");
    }

    // Serves `reply` at the init address and every picture named in `pictures` (name:
    // width x height; width 0 serves an empty body), then starts the server.
    void serve(const Reply& shaped, const std::map<std::string, std::pair<int, int>>& pictures)
    {
        reply = shaped;
        server.server.Post(CommonRPC::kInitPath, [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(reply.json(server.url("/img/")), "application/json");
        });
        for (const auto& [name, size] : pictures) {
            const std::string bytes =
                size.first > 0 ? demo::makePng(size.first, size.second, {200, 120, 40}, {20, 20, 20}) : "";
            server.server.Get("/img/" + name, [bytes](const httplib::Request&, httplib::Response& res) {
                res.set_content(bytes, "image/png");
            });
        }
        for (const char* path : {CommonRPC::kShowPath, CommonRPC::kClickPath, CommonRPC::kEventPath}) {
            server.server.Post(path, [](const httplib::Request&, httplib::Response& res) {
                res.set_content("{}", "application/json");
            });
        }
        startServer();
    }

    // The usual pictures of a reply at their usual sizes.
    static std::map<std::string, std::pair<int, int>> usualPictures()
    {
        return {{"more_icon.png", {96, 96}}, {"youtube_icon.png", {96, 96}}, {"event_1.png", {560, 400}},
                {"event_2.png", {560, 400}}, {"promo_1.png", {600, 360}},    {"promo_2.png", {600, 360}},
                {"promo_3.png", {600, 360}}};
    }
    static Reply twoEventsThreePromotions()
    {
        Reply r;
        r.events = {{"1", "spring", "Look", "event_1.png"}, {"2", "story", "Go", "event_2.png"}};
        r.promotions = {{"test.colors", "Colors", "promo_1.png"},
                        {"test.numbers", "Numbers", "promo_2.png"},
                        {"test.songs", "Songs", "promo_3.png"}};
        return r;
    }

    // Opens the title and waits until its server exchange is over (overlay gone).
    MainScene* openTitle(double seconds = 5.0)
    {
        driver.runScene(MainScene::createScene());
        MainScene* title = mainScene;
        EXPECT_NE(title, nullptr);
        EXPECT_TRUE(
            pumpUntil([title] { return title->getChildByTag(MainScene::kLoadingTag) == nullptr; }, seconds));
        settle(0.1);
        return title;
    }

    // The requests that reached `path`, their bodies in arrival order.
    std::vector<std::string> bodiesAt(const std::string& path)
    {
        std::vector<std::string> bodies;
        for (const nettest::SeenRequest& r : server.requests()) {
            if (r.path == path) {
                bodies.push_back(r.body);
            }
        }
        return bodies;
    }
    // Waits for the fire-and-forget reports to arrive.
    void waitForReports(size_t count, const std::string& path)
    {
        pumpUntil([&] { return bodiesAt(path).size() >= count; }, 3.0);
    }

    // A tap of a menu item at its place on screen, wherever it sits in the tree.
    void tapNode(engine::Node* node)
    {
        ASSERT_NE(node, nullptr);
        const engine::Size size = node->getContentSize();
        driver.tap(node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2)));
    }

    static bool contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    int effectsPlayed(const std::string& file) const
    {
        int count = 0;
        for (const engine::AudioLogEntry& entry : driver.audioLog()) {
            if (entry.op == engine::AudioOp::Play && entry.file.find(file) != std::string::npos) {
                ++count;
            }
        }
        return count;
    }

    testing_support::FakeHost frontHost;
    Reply reply;
};

} // namespace fronttest
