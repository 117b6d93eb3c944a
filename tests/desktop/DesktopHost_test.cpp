/*
 * Drives the desktop host frame by frame against a real director and app delegate, then checks
 * both the engine's state and the event log the host leaves behind. A test builds a host from its
 * settings, installs it as the bridge, and makes calls either on the host or through Util. Ticks
 * move the host's time on, and the events file is read back to see what was called, at which frame
 * and by whom. The frame number is set in the log before the host is ticked, so whatever a tick
 * records carries that frame.
 */
#include "desktop/DesktopHost.h"
#include "desktop/EventLog.h"

#include "app/AppDelegate.h"
#include "app/Util.h"
#include "support/EventLogReader.h"
#include "support/game/GameDriver.h"

#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using desktop::DesktopHost;
using desktop::EventLog;
using engine::Director;

namespace {

// One event flattened to text, so tests compare plain strings whatever type the JSON value had. A
// key the event lacks gives an empty string.
struct Recorded {
    uint64_t frame;
    std::string type;
    std::string what; // the call or method
    std::string by;   // who made a native call
    std::string arg;
    std::string result;
};

class DesktopHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = driver.writablePath() + "events.jsonl";
        std::string error;
        // A fatal failure here also skips the test body, which would otherwise read a log that was
        // never opened.
        ASSERT_TRUE(events.open(path, &error)) << error;
        driver.runScene(engine::Scene::create());
    }

    // May be called again within a test: the earlier host is destroyed by the assignment, so the
    // new one is installed straight after. Both write to the same event log, which keeps growing.
    void makeHost(DesktopHost::Settings settings = {})
    {
        host = std::make_unique<DesktopHost>(settings, &app, &events);
        HostBridge::install(host.get()); // the driver uninstalls it
    }

    // Ticks the host through frames from..to as the program's loop does, and the director with it.
    void runFrames(uint64_t from, uint64_t to)
    {
        for (uint64_t frame = from; frame <= to; ++frame) {
            events.setFrame(frame);
            host->tick(frame);
            Director::getInstance()->mainLoop(1.0f / 60);
        }
    }

    // Ticks the host alone. The director's loop does not run, so a change in the director's state
    // comes from the host or the test itself.
    void at(uint64_t frame)
    {
        events.setFrame(frame);
        host->tick(frame);
    }

    // Reads the whole file again on every call and keeps file order, so indexes into the result
    // follow the order of the calls. Plain log lines are dropped and do not disturb the counts.
    std::vector<Recorded> recorded() const
    {
        std::vector<Recorded> out;
        for (const testing_support::EventLine& line : testing_support::readEventLog(path)) {
            if (line.type == "log") {
                continue;
            }
            const rapidjson::Document& doc = line.doc;
            const auto text = [&doc](const char* key) -> std::string {
                if (!doc.HasMember(key)) {
                    return "";
                }
                const auto& value = doc[key];
                if (value.IsString()) {
                    return value.GetString();
                }
                if (value.IsBool()) {
                    return value.GetBool() ? "true" : "false";
                }
                // Integers become decimal text, so a version code of 1 reads "1"; any other type
                // shows as "?" rather than failing.
                return value.IsInt() ? std::to_string(value.GetInt()) : "?";
            };
            // An event names its function under "call" or else under "method"; both end up in one
            // field.
            const std::string what = doc.HasMember("call") ? text("call") : text("method");
            out.push_back({line.frame, line.type, what, text("by"), text("arg"), text("result")});
        }
        return out;
    }

    size_t count(const std::string& what) const
    {
        size_t n = 0;
        for (const auto& r : recorded()) {
            n += r.what == what;
        }
        return n;
    }

    testing_support::GameDriver driver;
    AppDelegate app;
    EventLog events;
    std::string path;
    // Declared last and so destroyed first, while the app and event log it was given pointers to
    // still exist.
    std::unique_ptr<DesktopHost> host;
};

} // namespace

TEST_F(DesktopHostTest, TheVideoCardReportsTheEndTwoSecondsLaterAndTheEngineResumes)
{
    makeHost();
    at(10);
    Director::getInstance()->pause(); // as the game does before it asks for the video
    EXPECT_TRUE(host->makeVideoViewJni());
    // The card starts at frame 10, so frame 70 is 60 frames on: 60 / 60 = 1.0 second.
    runFrames(11, 70);
    EXPECT_DOUBLE_EQ(host->getVideoCardSeconds(), 1.0) << "the card's time runs with the frames";
    // Frame 129 is 119 frames after the start, one short of the 120 that make two seconds, so the
    // card must still be up.
    runFrames(71, 129);
    EXPECT_TRUE(Director::getInstance()->isPaused());
    EXPECT_TRUE(host->isShowingVideoCard());
    runFrames(130, 130);
    EXPECT_FALSE(Director::getInstance()->isPaused());
    EXPECT_FALSE(host->isShowingVideoCard());
    EXPECT_EQ(host->getVideoCardSeconds(), 0.0);
    // Runs well past the end, so a second report would show up in the count below.
    runFrames(131, 400);

    const auto calls = recorded();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].frame, 10u);
    EXPECT_EQ(calls[0].type, "host");
    EXPECT_EQ(calls[0].what, "makeVideoViewJni");
    EXPECT_EQ(calls[1].frame, 130u);
    EXPECT_EQ(calls[1].type, "native");
    EXPECT_EQ(calls[1].what, "nativeCppEndVideo");
    EXPECT_EQ(calls[1].by, "card");
}

TEST_F(DesktopHostTest, AnEndReportedBeforeTheCardEndsIsTheOnlyOne)
{
    makeHost();
    at(0);
    host->makeVideoViewJni();
    // Left alone, the card would end at frame 120. The script ends it at 50, and running on to 400
    // passes the point where a late second report would come.
    runFrames(1, 50);
    host->endVideo("script");
    runFrames(51, 400);
    EXPECT_EQ(count("nativeCppEndVideo"), 1u);
    EXPECT_EQ(recorded().back().by, "script");
}

TEST_F(DesktopHostTest, APageOutsideTheAppSendsItAwayAndBringsItBackWithTheResumeCall)
{
    makeHost();
    at(5);
    Util::getInstance()->moveEventWebView("http://127.0.0.1:8765/event/1");
    // The request alone changes nothing; the app goes to the background on the next tick.
    EXPECT_TRUE(Director::getInstance()->isAnimationRunning());
    at(6);
    EXPECT_TRUE(Director::getInstance()->isPaused());
    EXPECT_FALSE(Director::getInstance()->isAnimationRunning());
    for (uint64_t frame = 7; frame < 125; ++frame) {
        at(frame);
    }
    EXPECT_FALSE(Director::getInstance()->isAnimationRunning());
    // 120 frames after the request at frame 5. The foreground call and the resume callback both
    // fall in this frame, in that order.
    at(125);
    EXPECT_TRUE(Director::getInstance()->isAnimationRunning());
    EXPECT_FALSE(Director::getInstance()->isPaused());
    EXPECT_FALSE(host->isAwayOnPage());

    const auto calls = recorded();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].what, "moveWebView");
    EXPECT_EQ(calls[0].arg, "http://127.0.0.1:8765/event/1");
    EXPECT_EQ(calls[1].what, "applicationDidEnterBackground");
    EXPECT_EQ(calls[1].frame, 6u);
    EXPECT_EQ(calls[1].by, "page");
    EXPECT_EQ(calls[2].what, "applicationWillEnterForeground");
    EXPECT_EQ(calls[2].frame, 125u);
    EXPECT_EQ(calls[3].what, "nativeOnResumeCallback");
    EXPECT_EQ(calls[3].frame, 125u);
}

TEST_F(DesktopHostTest, TheInAppWebViewLeavesTheGameRunning)
{
    makeHost();
    at(0);
    Util::getInstance()->openNativeWebView("http://127.0.0.1:8765/policy/privacy_ko.html");
    // 300 frames is far beyond the 120 after which an outside page brings the app back, so the
    // single record shows that no background or foreground call was made.
    runFrames(1, 300);
    EXPECT_FALSE(Director::getInstance()->isPaused());
    const auto calls = recorded();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "showWebViewJNI");
}

TEST_F(DesktopHostTest, TheStorePageIsTheConfiguredPrefixWithThePackage)
{
    DesktopHost::Settings settings;
    settings.storePage = "market://details?id=";
    makeHost(settings);
    at(0);
    Util::getInstance()->move_app("com.maker.other");
    // The event holds only the package; the full address, prefix and package joined, is looked for
    // in the log text.
    EXPECT_EQ(recorded()[0].arg, "com.maker.other");
    EXPECT_TRUE(driver.logContains("page market://details?id=com.maker.other"));
}

TEST_F(DesktopHostTest, NetworkAndVersionAnswersComeFromTheSettings)
{
    const struct {
        bool online;
        int versionCode;
        const char* packageId;
    } cases[] = {{true, 42, "com.a"}, {false, 1, "org.b"}};
    for (const auto& c : cases) {
        DesktopHost::Settings settings;
        settings.online = c.online;
        settings.versionCode = c.versionCode;
        settings.packageId = c.packageId;
        makeHost(settings);
        Util* util = Util::getInstance();
        EXPECT_EQ(util->isNetWorkConnected(), c.online);
        EXPECT_EQ(util->isWifiConnected(), c.online);
        EXPECT_EQ(util->getVersionCode(), c.versionCode);
        EXPECT_EQ(util->getPackageID(), c.packageId);
    }
    const auto calls = recorded();
    // Two cases of four calls each. The second case starts at index 4, so 4 is its network answer
    // and 6 its version code.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[4].what, "isNetWorkConnectedJNI");
    EXPECT_EQ(calls[4].result, "false");
    EXPECT_EQ(calls[6].what, "getVersionCodeJni");
    EXPECT_EQ(calls[6].result, "1");
    for (int m = 0; m < HostBridge::kMethodCount; ++m) {
        EXPECT_TRUE(host->has(static_cast<HostBridge::Method>(m)));
    }
}

// With --open-links the address reaches the opener as one argument, never through a shell.
TEST_F(DesktopHostTest, AnOpenedLinkIsOneArgumentThatNoShellReads)
{
    const std::string bin = driver.writablePath() + "bin";
    std::filesystem::create_directories(bin);
    const std::string out = driver.writablePath() + "opened.txt";
    {
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out << ".part' && mv '" << out
               << ".part' '" << out << "'\n";
    }
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    // The script's folder comes first so it is found before a real xdg-open; the old path stays
    // behind it because the script needs mv.
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);

    DesktopHost::Settings settings;
    settings.openLinks = true;
    makeHost(settings);
    at(0);
    // A shell would split this at the & and ;, run the touch and trip over the open quote. The
    // HACKED file would betray it.
    const std::string url =
        "https://v.test/watch?v=1&x=$(touch " + driver.writablePath() + "HACKED); echo '\"";
    // An address that looks like an option is refused and logged. It goes first, so the output
    // must still hold only the second call's address.
    host->moveYoutubeJni("--help");
    host->moveYoutubeJni(url);
    std::string opened;
    // The opener runs as a separate process, so its file is polled for up to 500 × 10 ms, five
    // seconds. A file not there yet reads as empty and the loop goes on.
    for (int i = 0; i < 500 && opened.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream file(out);
        std::stringstream text;
        text << file.rdbuf();
        opened = text.str();
    }
    for (uint64_t frame = 1; frame < 5; ++frame) {
        at(frame); // reaps the opener
    }
    setenv("PATH", savedPath.c_str(), 1);

    // The leading 1 is the argument count: the address arrived whole, its spaces and quotes
    // unchanged.
    EXPECT_EQ(opened, "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(driver.writablePath() + "HACKED"));
    EXPECT_TRUE(driver.logContains("not opening \"--help\""));
}
