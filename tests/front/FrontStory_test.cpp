// The front end in the real `story` program, read back through its event log: the
// consent, the title against the demo server or a server shaped for the test, the
// notices and dialogs that end the process.
#include "net/NetFixture.h"

#include "app/SettingsKeys.h"
#include "demo-server/DemoServer.h"
#include "support/ChildProcess.h"
#include "support/EventLogReader.h"
#include "support/game/GameDriver.h"

#include "engine/store/UserDefault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using testing_support::EventLine;

// One run of the child program, read after it has ended. The -1 in exitCode stands for a program
// that could not be started, which expectExit checks before anything else.
struct StoryRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::vector<EventLine> lines;

    std::vector<std::string> scenes() const { return testing_support::sceneNames(lines); }
    // "METHOD path" of each request line, the server's base address cut off.
    std::vector<std::string> requests(const std::string& base) const
    {
        std::vector<std::string> found;
        for (const EventLine* l : testing_support::eventsOfType(lines, "request")) {
            std::string url = l->text("url");
            // Only a leading base is cut. A URL on another address stays whole, and an empty base
            // cuts nothing, so requests("") lists the requests to whatever address they went.
            if (url.rfind(base, 0) == 0) {
                url = url.substr(base.size());
            }
            found.push_back(l->text("method") + " " + url);
        }
        return found;
    }
    const EventLine* find(const std::string& type, const char* key, const std::string& value) const
    {
        return testing_support::findEvent(lines, type, key, value);
    }
    const EventLine* last() const { return lines.empty() ? nullptr : &lines.back(); }
};

class FrontStoryTest : public ::testing::Test {
protected:
    // Stores the consent as already given. The flush matters because the child is a separate
    // process and sees only what is on disk. The instance is gone afterwards, so a test that wants
    // to store more has to reopen the settings first.
    void consented()
    {
        driver.settings()->setBoolForKey(SettingsKeys::kIsCheckPrivacy, true);
        driver.settings()->flush();
        engine::UserDefault::destroyInstance();
    }
    // The temporary stream closes at the end of the statement, so the file is complete before
    // story() looks for it. A second call replaces the first script, so a test joins its steps
    // into one text.
    void script(const std::string& text) { std::ofstream(folder + "s.jsonl") << text; }
    // The release follows the press by 0.05, and the exit checks count from the release: tap(2.0,
    // 640, 233) ends at 2.05, which is when that run is expected to exit.
    static std::string tap(double t, float x, float y)
    {
        // Two lines with three-digit coordinates take about 112 characters. snprintf cuts whatever
        // does not fit in 160, and a cut line would no longer be whole JSON.
        char line[160];
        std::snprintf(line, sizeof line,
                      "{\"t\": %.3f, \"type\": \"touch_began\", \"x\": %g, \"y\": %g}\n"
                      "{\"t\": %.3f, \"type\": \"touch_ended\", \"x\": %g, \"y\": %g}\n",
                      t, x, y, t + 0.05, x, y);
        return line;
    }
    static std::string back(double t)
    {
        return "{\"t\": " + std::to_string(t) + ", \"type\": \"key_back\"}\n";
    }

    // Runs the program to its end on the driver's writable folder and reads back what it left.
    // Settings and the script have to be written before this call.
    StoryRun story(const std::string& server, std::vector<std::string> args)
    {
        std::vector<std::string> argv = {
            STORY_EXECUTABLE, "--headless",       "--quiet",  "--writable", driver.writablePath(),
            "--events",       folder + "e.jsonl", "--server", server};
        if (std::filesystem::exists(folder + "s.jsonl")) {
            argv.insert(argv.end(), {"--script", folder + "s.jsonl"});
        }
        argv.insert(argv.end(), args.begin(), args.end());
        StoryRun run;
        run.exitCode = testing_support::runChild(argv, {}, folder + "out.txt", folder + "err.txt");
        run.out = testing_support::readTextFile(folder + "out.txt");
        run.err = testing_support::readTextFile(folder + "err.txt");
        run.lines = testing_support::readEventLog(folder + "e.jsonl");
        return run;
    }
    // The program came up, wrote its log and ended with `code`; otherwise a failure with
    // what it printed (callers wrap it in ASSERT_NO_FATAL_FAILURE, as the rest reads the log).
    static void expectExit(const StoryRun& run, int code)
    {
        ASSERT_NE(run.exitCode, -1) << "the story program could not be started";
        ASSERT_NE(run.last(), nullptr)
            << "the story program wrote no event log; exit code " << run.exitCode << "\nstdout:\n"
            << run.out << "\nstderr:\n"
            << run.err;
        EXPECT_EQ(run.exitCode, code) << run.err;
        // The log has to end with the exit event and agree with the process's own code, so a run
        // that broke off midway fails even if its code happens to match.
        EXPECT_EQ(run.last()->type, "exit");
        EXPECT_EQ(run.last()->number("code"), code);
    }

    testing_support::GameDriver driver;
    testing_support::ScratchFolder scratch{"front-story"};
    // Refers into scratch, so scratch has to stay declared above it: members are built in the
    // order of declaration.
    const std::string& folder = scratch.path();
};

TEST_F(FrontStoryTest, AFirstStartGoesThroughTheConsentToTheTitleWhichTalksToTheDemoServer)
{
    demo::DemoServer demo;
    ASSERT_TRUE(demo.start(0, nullptr));
    // Rows at y 415 and 327, the accept button at y 229 (the panel is centred).
    script(tap(1.5, 500, 415) + tap(1.8, 500, 327) + tap(2.2, 640, 229));
    // The accept tap comes at 2.2 and the title about 1.5 after the consent, around 3.7, which
    // leaves some two seconds of the six for the title's requests.
    const StoryRun run = story(demo.baseUrl(), {"--seconds", "6"});
    ASSERT_NO_FATAL_FAILURE(expectExit(run, 0));
    EXPECT_EQ(run.scenes(), (std::vector<std::string>{"LogoScene", "PrivacyPopupScene", "MainScene"}));
    const EventLine* consent = run.find("setting", "key", SettingsKeys::kIsCheckPrivacy);
    ASSERT_NE(consent, nullptr);
    EXPECT_EQ(consent->text("value"), "true");
    const EventLine* title = run.find("scene", "name", "MainScene");
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(title->t - consent->t, 1.5, 0.05);

    const std::vector<std::string> requests = run.requests(demo.baseUrl());
    ASSERT_GE(requests.size(), 10u);
    EXPECT_EQ(requests[0], "POST /rpc/mobile/other/main/init/v2");
    EXPECT_EQ(requests[1], "GET /cdn/img/youtube_icon.png");
    EXPECT_EQ(requests[7], "GET /cdn/img/promo_3.png");
    EXPECT_EQ(requests[8], "POST /rpc/mobile/advertise/show");
    EXPECT_EQ(requests[9], "POST /rpc/mobile/advertise/event");
    const EventLine* init = run.find("request", "method", "POST");
    ASSERT_NE(init, nullptr);
    EXPECT_NE(init->text("body").find("package_name=org.storygame.desktop"), std::string::npos);
    EXPECT_GE(init->t, title->t);
    // The demo server heard the title's reports.
    const std::vector<demo::DemoServer::Report> heard = demo.reports();
    EXPECT_GE(heard.size(), 2u);
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const demo::DemoServer::Report& report) {
        return report.body.find("popup_package=org.storygame.demo.more") != std::string::npos;
    }));
}

TEST_F(FrontStoryTest, TheDemoServersEventsComeInTurnThenItsFirstPromotion)
{
    demo::DemoServer demo;
    ASSERT_TRUE(demo.start(0, nullptr));
    consented();
    // The back key closes the first event without hiding it; the second's close button
    // (the picture is 560 x 400 at the middle) hides it; then the promotion.
    script(back(1.5) + tap(2.5, 900, 540));
    const StoryRun run = story(demo.baseUrl(), {"--seconds", "4"});
    ASSERT_NO_FATAL_FAILURE(expectExit(run, 0));
    std::vector<std::string> hidden;
    for (const EventLine& l : run.lines) {
        if (l.type == "setting" && l.text("key").rfind("event_", 0) == 0) {
            // Keeps "event_", a table key of one character and the underscore after it. A longer
            // table key would be cut here.
            hidden.push_back(l.text("key").substr(0, 8));
        }
    }
    // Around a centre of (640, 360) the picture reaches to x 920 and y 560, so the tap at (900,
    // 540) lies 20 inside its top right corner. Event 1 is absent because the back key stores
    // nothing.
    EXPECT_EQ(hidden, std::vector<std::string>{"event_2_"});
    std::vector<std::string> reports;
    for (const EventLine& l : run.lines) {
        const std::string body = l.text("body");
        if (l.type == "request" && l.text("url").find("/advertise/") != std::string::npos) {
            const std::string url = l.text("url");
            // Shortens a report to the last part of its path plus the marks found in its body. An
            // event's showing becomes "event show", and a promotion's becomes "show popup", while
            // the header's stays plain "show".
            reports.push_back(url.substr(url.rfind('/') + 1) +
                              (body.find("type=show") != std::string::npos ? " show" : "") +
                              (body.find("popup=1") != std::string::npos ? " popup" : ""));
        }
    }
    EXPECT_EQ(reports, (std::vector<std::string>{"show", "event show", "event show", "show popup"}));
}

TEST_F(FrontStoryTest, WithoutANetworkTheNoticeAsksNothingAndItsButtonEndsTheProcess)
{
    consented();
    driver.reopenSettings();
    driver.settings()->setBoolForKey(SettingsKeys::kIsBackSound, false);
    driver.settings()->flush();
    engine::UserDefault::destroyInstance();
    script(tap(2.0, 640, 233));
    // The limit of 5 lies well after the tap, so an exit near 2.05 can only come from the notice's
    // button.
    const StoryRun run = story("http://127.0.0.1:9", {"--offline", "--seconds", "5"});
    ASSERT_NO_FATAL_FAILURE(expectExit(run, 0));
    EXPECT_NEAR(run.last()->t, 2.05, 0.02);
    EXPECT_TRUE(run.requests("").empty());
    // Sound off: the title music plays silently.
    bool music = false;
    for (const EventLine& l : run.lines) {
        if (l.type == "sound" && l.text("op") == "play" && l.text("file") == "back.mp3") {
            music = true;
            // The default of -1 makes an entry without a volume fail instead of passing as silent.
            EXPECT_EQ(l.real("volume", -1.0), 0.0);
        }
    }
    // Without this the loop would also pass on a log in which the music never played.
    EXPECT_TRUE(music);
}

TEST_F(FrontStoryTest, AnOlderAppIgnoresTheBackKeyAndItsUpdateButtonOpensTheStoreAndEnds)
{
    nettest::LocalServer server;
    server.server.Post("/rpc/mobile/other/main/init/v2", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status_info": {"version_code": 6, "active": 1}, "time": 1.0})",
                        "application/json");
    });
    server.start();
    consented();
    // If the back key closed the dialog, the tap at 3.0 would find no button and the run would go
    // on to 5. If it ended the program, the exit would come before 3.05.
    script(back(2.0) + back(2.5) + tap(3.0, 640, 330));
    const StoryRun run = story(server.url(), {"--version-code", "5", "--seconds", "5"});
    ASSERT_NO_FATAL_FAILURE(expectExit(run, 0));
    EXPECT_NE(run.find("host", "method", "forceUpdateAppJNI"), nullptr);
    EXPECT_NEAR(run.last()->t, 3.05, 0.02);
    EXPECT_EQ(run.requests(server.url()), std::vector<std::string>{"POST /rpc/mobile/other/main/init/v2"});
}

TEST_F(FrontStoryTest, TheBackKeyOpensAndClosesTheQuitDialogAndItsQuitButtonEndsTheProcess)
{
    nettest::LocalServer server;
    server.server.Post("/rpc/mobile/other/main/init/v2", [](const httplib::Request&, httplib::Response& res) {
        // The reply names no events or promotions, so no popup stands in the way and the first
        // back key goes straight to the quit dialog.
        res.set_content(R"({"status_info": {"version_code": 1, "active": 1}, "time": 1.0})",
                        "application/json");
    });
    server.start();
    consented();
    // Three presses open, close and open the dialog again. The count has to be odd, or the tap at
    // 3.5 would find no quit button.
    script(back(2.0) + back(2.5) + back(3.0) + tap(3.5, 790, 330));
    const StoryRun run = story(server.url(), {"--seconds", "5"});
    ASSERT_NO_FATAL_FAILURE(expectExit(run, 0));
    EXPECT_NEAR(run.last()->t, 3.55, 0.02);
    // The header's showing was reported, and nothing else came after the init data.
    const std::vector<std::string> requests = run.requests(server.url());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], "POST /rpc/mobile/advertise/show");
}

} // namespace
