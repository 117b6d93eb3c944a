// The real `story` program, run as a child process on scripts, read back through its
// event log.
#include "app/SettingsKeys.h"
#include "desktop/Folders.h"
#include "desktop/SceneDirectory.h"
#include "support/ChildProcess.h"
#include "support/EventLogReader.h"
#include "support/game/GameDriver.h"

#include "engine/store/UserDefault.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace {

using Event = testing_support::EventLine;

// What one finished child process left behind: its exit code, its two output streams and its
// parsed event log. The exit code stays negative when the program could not be started, and the
// other members are then empty.
struct StoryRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::vector<Event> events;

    // "Name@t" for every scene event, in order.
    std::vector<std::string> scenes() const
    {
        std::vector<std::string> names;
        for (const Event& e : events) {
            if (e.type == "scene") {
                std::ostringstream s;
                s << e.text("name") << "@" << e.t;
                names.push_back(s.str());
            }
        }
        return names;
    }
    // Gives null when nothing matches, so tests check the pointer before reading from it, or
    // expect null to show that something did not happen.
    const Event* find(const std::string& type, const char* key = nullptr, const std::string& value = "") const
    {
        return testing_support::findEvent(events, type, key, value);
    }
};

using testing_support::readTextFile;

// Gives each test a small asset pack and a writable folder, and runs the program on them. The
// settings store is a file that this process and the child both use. A test that prepares settings
// therefore flushes them and destroys its own instance before the run, and reopens the store
// afterwards to see what the child left there.
class StoryProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With an empty folder name the paths below would become relative ones, and the test would
        // write into the working directory.
        ASSERT_FALSE(folder.empty());
        assets = folder + "assets/";
        std::filesystem::create_directories(assets);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before a child reads it. The "note" key lets tests recognise values that came from this
        // file.
        std::ofstream(assets + "config.json")
            << R"({"initServer": "http://127.0.0.1:9", "note": "test pack"})";
        // A pack of only what the program checks for; the game logs every other file as missing.
        for (const std::string& name : desktop::Folders::firstAssets()) {
            // The asset names can contain folders, and copy_file does not create them.
            std::filesystem::create_directories(std::filesystem::path(assets + name).parent_path());
            std::filesystem::copy_file(testing_support::TestDriver::defaultAssetRoot() + name, assets + name);
        }
    }
    void writeScript(const std::string& text) { std::ofstream(folder + "s.jsonl") << text; }

    // Runs story with the test's asset folder, the given writable folder and the script
    // (when one was written), plus `args`; reads its event log. The server is named, so no
    // demo server is started (one test below checks that path).
    StoryRun story(const std::vector<std::string>& args, const std::string& writable,
                   const std::string& server = "http://127.0.0.1:9")
    {
        std::vector<std::string> argv = {STORY_EXECUTABLE, "--headless", "--assets", assets,
                                         "--writable",     writable,     "--events", folder + "e.jsonl"};
        // An empty server leaves the option out altogether, which is how a test gets the demo
        // server.
        if (!server.empty()) {
            argv.insert(argv.end(), {"--server", server});
        }
        if (std::filesystem::exists(folder + "s.jsonl")) {
            argv.insert(argv.end(), {"--script", folder + "s.jsonl"});
        }
        // The test's own options go last, after the common ones.
        argv.insert(argv.end(), args.begin(), args.end());
        return spawn(argv);
    }

    // Runs a full command line as it stands, adding no options. Tests call it directly when
    // story()'s fixed arguments would get in the way. Events are read back from e.jsonl in the
    // scratch folder, so a command line must name that file with --events for them to show up.
    StoryRun spawn(const std::vector<std::string>& args,
                   const testing_support::EnvironmentChanges& environment = {})
    {
        // Some tests run the program more than once. Without this, a run that wrote no log would
        // be judged by the events of the one before.
        std::filesystem::remove(folder + "e.jsonl");
        const std::string out = folder + "stdout.txt";
        const std::string err = folder + "stderr.txt";
        StoryRun run;
        run.exitCode = testing_support::runChild(args, environment, out, err);
        // A negative code means that the child never ran. ADD_FAILURE is used because an ASSERT
        // cannot return from a function that has a result.
        if (run.exitCode < 0) {
            ADD_FAILURE() << "cannot start " << args[0];
            return run;
        }
        run.out = readTextFile(out);
        run.err = readTextFile(err);
        run.events = testing_support::readEventLog(folder + "e.jsonl");
        return run;
    }

    // The run ended with code 0 and said so last.
    static void expectCleanExit(const StoryRun& run, double t)
    {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Guards the back() calls below. A failed ASSERT leaves just this helper, so the calling
        // test goes on with its own checks.
        ASSERT_FALSE(run.events.empty());
        EXPECT_EQ(run.events.back().type, "exit");
        EXPECT_EQ(run.events.back().doc["code"].GetInt(), 0);
        // The time is simulated and logged to three decimals, so a run of 61 frames ends at 61 /
        // 60 = 1.017.
        EXPECT_DOUBLE_EQ(run.events.back().t, t);
    }

    testing_support::GameDriver driver; // a fresh writable folder, and the store to prepare it
    testing_support::ScratchFolder scratch{"story-run"};
    // Refers to the string inside scratch, so it has to be declared after it: members are
    // initialised in the order of their declaration.
    const std::string& folder = scratch.path();
    std::string assets;
};

} // namespace

TEST_F(StoryProgramTest, AFirstStartShowsTheLogoForOneSecondWhateverTheBackKeyThenAsksForConsent)
{
    // Both presses fall within the logo's one second. If either one cut the logo short, the next
    // scene would come before 1.
    writeScript("{\"t\": 0.3, \"type\": \"key_back\"}\n{\"t\": 0.9, \"type\": \"key_back\"}\n");
    const StoryRun run = story({"--seconds", "1.5", "--quiet"}, driver.writablePath());
    expectCleanExit(run, 1.5);
    EXPECT_EQ(run.scenes(), (std::vector<std::string>{"LogoScene@0", "PrivacyPopupScene@1"}));
    const Event* korean = run.find("setting", "key", SettingsKeys::kIsKorean);
    ASSERT_NE(korean, nullptr);
    EXPECT_EQ(korean->text("value"), "1");
    // The first of the two presses is the one found, hence 0.3.
    const Event* back = run.find("input", "input", "key_back");
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(back->t, 0.3);
    // The line is looked for in the event log, which records it even though the run is --quiet.
    EXPECT_NE(run.find("log", "line",
                       "story: assets " + assets + ", writable " + driver.writablePath() +
                           ", init server http://127.0.0.1:9"),
              nullptr);
}

TEST_F(StoryProgramTest, ALaterStartGoesToTheTitleAndStillMarksKorean)
{
    driver.settings()->setBoolForKey(SettingsKeys::kIsCheckPrivacy, true);
    // Starts from 0 so that the 1 read at the end must have been written by the child.
    driver.settings()->setIntegerForKey(SettingsKeys::kIsKorean, 0);
    driver.settings()->flush();
    // Lets go of the store in this process before the child opens the same file.
    engine::UserDefault::destroyInstance();

    // The title opens at 1 second, which is frame 60, so 61 frames are just enough to see it.
    const StoryRun run = story({"--frames", "61", "--quiet"}, driver.writablePath());
    expectCleanExit(run, 1.017);
    EXPECT_EQ(run.scenes(), (std::vector<std::string>{"LogoScene@0", "MainScene@1"}));
    // The instance was destroyed above. A new one reads the file as the child left it, and the -1
    // below would show a missing key.
    driver.reopenSettings();
    EXPECT_EQ(driver.settings()->getIntegerForKey(SettingsKeys::kIsKorean, -1), 1);
}

TEST_F(StoryProgramTest, AnAutoplayedStoryStartsFromSettingsOfItsOwnUnlessAFolderIsGiven)
{
    // A game played by hand gave the consent and switched the sound off in the per-user
    // folder.
    driver.settings()->setBoolForKey(SettingsKeys::kIsCheckPrivacy, true);
    // A second setting away from its fallback, to show afterwards that the autoplayed run left the
    // folder as it was.
    driver.settings()->setBoolForKey(SettingsKeys::kIsBackSound, false);
    driver.settings()->flush();
    engine::UserDefault::destroyInstance();
    std::string perUser = driver.writablePath();
    perUser.pop_back();
    std::filesystem::create_directories(folder + "xdg");
    // With XDG_DATA_HOME set to the xdg folder, the per-user folder is xdg/storygame, and the link
    // makes that the folder prepared above. A run that used the per-user folder would find the
    // consent there.
    std::filesystem::create_directory_symlink(perUser, folder + "xdg/storygame");
    const testing_support::EnvironmentChanges environment = {{"XDG_DATA_HOME", folder + "xdg"}};
    auto autoplay = [&](std::vector<std::string> extra) {
        // Built by hand because story() always passes --writable, and the first run must go
        // without it. It also uses the built asset folder instead of the small test pack.
        std::vector<std::string> argv = {
            STORY_EXECUTABLE,   "--headless", "--assets", STORY_BINARY_DIR "/assets", "--autoplay",
            "--seconds",        "1.5",        "--server", "http://127.0.0.1:9",       "--events",
            folder + "e.jsonl", "--quiet"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return spawn(argv, environment);
    };

    const StoryRun own = autoplay({});
    expectCleanExit(own, 1.5);
    // The consent is asked for again although the per-user folder holds it, so the run did not
    // read its settings from there.
    EXPECT_EQ(own.scenes(), (std::vector<std::string>{"LogoScene@0", "PrivacyPopupScene@1"}));
    driver.reopenSettings();
    // Each fallback is the opposite of the stored value, so a key that had been lost would fail
    // here too.
    EXPECT_TRUE(driver.settings()->getBoolForKey(SettingsKeys::kIsCheckPrivacy, false));
    EXPECT_FALSE(driver.settings()->getBoolForKey(SettingsKeys::kIsBackSound, true));
    engine::UserDefault::destroyInstance();

    // The same folder, now named on the command line: its consent is read and the logo leads to
    // the title.
    const StoryRun given = autoplay({"--writable", driver.writablePath()});
    expectCleanExit(given, 1.5);
    EXPECT_EQ(given.scenes(), (std::vector<std::string>{"LogoScene@0", "MainScene@1"}));
}

TEST_F(StoryProgramTest, TheLogoWaitStopsInTheBackgroundAndFinishesAfterTheReturn)
{
    // The logo runs from 0 to 0.5, stands still until 2.0 and then needs its other 0.5, so the
    // next scene comes at 2.5. Had the wait gone on in the background, the scene would not be at
    // that time.
    writeScript("{\"t\": 0.5, \"type\": \"background\"}\n{\"t\": 2.0, \"type\": \"foreground\"}\n");
    const StoryRun run = story({"--seconds", "3", "--quiet"}, driver.writablePath());
    expectCleanExit(run, 3.0);
    // Half a second had passed; the other half runs after the return.
    EXPECT_EQ(run.scenes(), (std::vector<std::string>{"LogoScene@0", "PrivacyPopupScene@2.5"}));
    const Event* away = run.find("native", "call", "applicationDidEnterBackground");
    ASSERT_NE(away, nullptr);
    EXPECT_EQ(away->text("by"), "script");
    EXPECT_DOUBLE_EQ(away->t, 0.5);
}

TEST_F(StoryProgramTest, TheScriptedVideoEndAndResumeReachTheLibrary)
{
    // The quit line ends this run at 1.5, as no --seconds or --frames is given. One resume comes
    // during the logo and one after the title has opened.
    writeScript("{\"t\": 0.2, \"type\": \"video_end\"}\n{\"t\": 0.4, \"type\": \"resume\"}\n"
                "{\"t\": 1.2, \"type\": \"resume\"}\n{\"t\": 1.5, \"type\": \"quit\"}\n");
    driver.settings()->setBoolForKey(SettingsKeys::kIsCheckPrivacy, true);
    driver.settings()->flush();
    engine::UserDefault::destroyInstance();
    const StoryRun run = story({"--quiet"}, driver.writablePath());
    expectCleanExit(run, 1.5);
    const Event* end = run.find("native", "call", "nativeCppEndVideo");
    ASSERT_NE(end, nullptr);
    EXPECT_DOUBLE_EQ(end->t, 0.2);
    // Collects every resume call instead of finding the first, so that an extra or a missing one
    // fails the comparison below.
    std::vector<double> resumed;
    for (const Event& e : run.events) {
        if (e.type == "native" && e.text("call") == "nativeOnResumeCallback") {
            EXPECT_EQ(e.text("by"), "script");
            resumed.push_back(e.t);
        }
    }
    EXPECT_EQ(resumed, (std::vector<double>{0.4, 1.2}));
    EXPECT_EQ(run.scenes(), (std::vector<std::string>{"LogoScene@0", "MainScene@1"}));
}

TEST_F(StoryProgramTest, StartOpensTheNamedSceneInsteadOfTheLogo)
{
    // 90 frames at 60 a second make the 1.5 seconds expected below.
    const StoryRun run = story({"--start", "MainScene", "--frames", "90", "--quiet"}, driver.writablePath());
    expectCleanExit(run, 1.5);
    EXPECT_EQ(run.scenes(), (std::vector<std::string>{"MainScene@0"}));

    const StoryRun listed = spawn({STORY_EXECUTABLE, "--list-scenes"});
    EXPECT_EQ(listed.exitCode, 0);
    std::string names;
    // The expected output is built from the same directory the program is linked with, one name a
    // line, so a new scene needs no change here.
    for (const auto& entry : desktop::SceneDirectory::entries()) {
        names += std::string(entry.name) + "\n";
    }
    // rfind from position 0 tests for a prefix. It pins the first three names, and the next check
    // compares the complete output.
    EXPECT_EQ(names.rfind("LogoScene\nMainScene\nPrivacyPopupScene\n", 0), 0u);
    EXPECT_EQ(listed.out, names);

    const StoryRun unknown = story({"--start", "TitleScene"}, driver.writablePath());
    // Code 2 is what these tests expect for a command line, script or asset folder the program
    // refuses. The run without a display ends with 1 instead.
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("no scene named \"TitleScene\""), std::string::npos) << unknown.err;
}

TEST_F(StoryProgramTest, WithoutALimitTheRunEndsAfterTenSimulatedSeconds)
{
    // No frame or second limit and no script with a quit line, so the program's own limit for
    // headless runs has to end it.
    const StoryRun run = story({"--quiet"}, driver.writablePath());
    expectCleanExit(run, 10.0);
}

TEST_F(StoryProgramTest, ABadScriptLineEndsTheRunWithCodeTwoBeforeTheGameStarts)
{
    // The first line is valid and the second has no "y". Since no scene event may appear, the
    // script has to be read to its end before the game starts, not line by line as time passes.
    writeScript("{\"t\": 0.3, \"type\": \"key_back\"}\n{\"t\": 0.5, \"type\": \"touch_began\", \"x\": 1}\n");
    const StoryRun run = story({"--quiet"}, driver.writablePath());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("s.jsonl:2: \"y\" is missing"), std::string::npos) << run.err;
    EXPECT_EQ(run.find("scene"), nullptr);
    // Even a refused run closes its event log with an exit line that carries the code.
    ASSERT_FALSE(run.events.empty());
    EXPECT_EQ(run.events.back().type, "exit");
    EXPECT_EQ(run.events.back().doc["code"].GetInt(), 2);
}

TEST_F(StoryProgramTest, WithoutADisplayTheWindowRunSaysSoAndOffersTheHeadlessCommand)
{
    // Spawned directly because story() always adds --headless, and this run has to try for a
    // window.
    const StoryRun run = spawn({STORY_EXECUTABLE, "--assets", assets, "--writable", driver.writablePath(),
                                "--server", "http://127.0.0.1:9", "--seconds", "1"},
                               {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("./run --headless"), std::string::npos) << run.err;
}

TEST_F(StoryProgramTest, ABadOptionPrintsTheErrorAndWhereTheHelpIsAndEndsWithCodeTwo)
{
    const StoryRun run = spawn({STORY_EXECUTABLE, "--headless", "--frames", "10", "--seconds", "1"});
    EXPECT_EQ(run.exitCode, 2);
    // Compares the whole error output, so nothing else may be printed. The hint repeats the path
    // the program was started with, so it can be copied as a command.
    EXPECT_EQ(run.err, "story: --frames and --seconds cannot be given together\n(" STORY_EXECUTABLE
                       " --help lists the options)\n");

    // Help that was asked for goes to standard output with code 0, unlike the hint above, which
    // goes to standard error.
    const StoryRun help = spawn({STORY_EXECUTABLE, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--script FILE"), std::string::npos);
}

TEST_F(StoryProgramTest, AServerThatIsNoWebAddressAndAKeyConfigJsonLacksAreRefusedWithCodeTwo)
{
    // Each case has its arguments and the pieces its error must contain. The key error lists the
    // known keys, and "note" among them shows that the pack's config.json is taken into account.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> said;
    } cases[] = {
        {{"--server", "notaurl"}, {"--server needs an http or https address, not \"notaurl\""}},
        {{"--server", "file:///etc/passwd"}, {"--server needs an http or https address"}},
        {{"--config", "bogus=1"},
         {"config.json has no key \"bogus\"", "cdnBase, initServer, note, privacyPageEnglish"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        // Built by hand so that the --server under test is the one on the command line; story()
        // would add its own first.
        std::vector<std::string> argv = {STORY_EXECUTABLE, "--headless", "--assets",
                                         assets,           "--writable", driver.writablePath()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const StoryRun run = spawn(argv);
        EXPECT_EQ(run.exitCode, 2);
        for (const std::string& part : c.said) {
            EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
        }
    }
}

TEST_F(StoryProgramTest, AnAssetFolderWithoutTheGamesFirstAssetsIsNamedAndEndsTheRunWithCodeTwo)
{
    // An empty folder, and the folder above the pack.
    std::filesystem::create_directory(folder + "empty");
    // In the second case the pack is there but one level down, in assets/, so the first assets are
    // not found where the program looks for them.
    for (const std::string& wrong : {folder + "empty/", folder}) {
        SCOPED_TRACE(wrong);
        const StoryRun run = spawn({STORY_EXECUTABLE, "--headless", "--assets", wrong, "--writable",
                                    driver.writablePath(), "--events", folder + "e.jsonl"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("the asset folder '" + wrong +
                               "' was read, but the game's first assets are not there"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("main_img.plist"), std::string::npos) << run.err;
        // The check comes before the game starts, so not even the logo is logged.
        EXPECT_EQ(run.find("scene"), nullptr);
    }
    // The configuration can still be asked about.
    std::filesystem::remove_all(assets + "common");
    // --print-config shows no scene, so a pack that lacks its first assets does not stop it.
    EXPECT_EQ(story({"--print-config", "--quiet"}, driver.writablePath()).exitCode, 0);
}

// Runs `argv` as nobody when this is root, whose rights a chmod does not take away;
// nothing when that cannot be done here.
std::optional<std::vector<std::string>> withoutRoot(std::vector<std::string> argv)
{
    // An ordinary user is already bound by the folder's permissions, so the command is run
    // unchanged.
    if (geteuid() != 0) {
        return argv;
    }
    const char* setpriv = "/usr/bin/setpriv";
    if (access(setpriv, X_OK) != 0) {
        return std::nullopt;
    }
    // setpriv changes the user and group and then becomes the given program, so the exit code read
    // later is the program's own. Clearing the supplementary groups keeps root's groups from
    // granting access.
    argv.insert(argv.begin(), {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
    return argv;
}

TEST_F(StoryProgramTest, AWritableFolderThatCannotBeWrittenIsSaidOnceAndTheSettingsThereAreStillRead)
{
    driver.settings()->setBoolForKey(SettingsKeys::kIsCheckPrivacy, true);
    driver.settings()->flush();
    engine::UserDefault::destroyInstance();
    const std::string sealed = folder + "sealed/";
    std::filesystem::create_directory(sealed);
    std::filesystem::copy_file(driver.writablePath() + engine::UserDefault::kFileName,
                               sealed + engine::UserDefault::kFileName);
    namespace fs = std::filesystem;
    // Readable and enterable but not writable. This has to follow the copy above, which still
    // needs to create a file there.
    fs::permissions(sealed, fs::perms(0555));
    // The program reads the pack and writes its event log as whoever it runs as.
    fs::permissions(folder, fs::perms(0777));
    const auto argv =
        withoutRoot({STORY_EXECUTABLE, "--headless", "--assets", assets, "--writable", sealed, "--server",
                     "http://127.0.0.1:9", "--events", folder + "e.jsonl", "--frames", "70", "--quiet"});
    // Without setpriv root could write to the sealed folder anyway, and the test would prove
    // nothing.
    if (!argv) {
        GTEST_SKIP() << "cannot run without root's rights here";
    }
    const StoryRun run = spawn(*argv);
    // Write permission is put back before the checks, whatever they find, because deleting the
    // file inside needs it.
    fs::permissions(sealed, fs::perms(0755));
    // 70 frames / 60 = 1.1667, logged as 1.167. A folder that cannot be written is no reason to
    // fail: the run still ends with code 0.
    expectCleanExit(run, 1.167);
    const std::string said = "story: the writable folder '" + sealed +
                             "' cannot be written (Permission denied): the settings there are read, but "
                             "changes will not be kept";
    // Comparing the whole error output proves that the message comes once, and that --quiet does
    // not hide it.
    EXPECT_EQ(run.err, said + "\n");
    EXPECT_NE(run.find("log", "line", said), nullptr);
    // The consent given before is read: the logo goes on to the title.
    EXPECT_EQ(run.scenes(), (std::vector<std::string>{"LogoScene@0", "MainScene@1"}));
    // Counts the folder's entries: the copied settings file is still the one thing in it.
    EXPECT_EQ(std::distance(fs::directory_iterator(sealed), fs::directory_iterator()), 1);
}

TEST_F(StoryProgramTest, WithoutANamedServerADemoServerOnLoopbackStandsInForTheMakers)
{
    // The empty last argument leaves out --server. Two frames end at 2 / 60 = 0.033.
    const StoryRun run = story({"--frames", "2", "--quiet"}, driver.writablePath(), "");
    expectCleanExit(run, 0.033);
    const Event* started = nullptr;
    for (const Event& event : run.events) {
        // The port is not known beforehand, so the line is recognised by its beginning, and the
        // address is cut from the rest of it below.
        if (event.type == "log" &&
            event.text("line").rfind("story: demo server on http://127.0.0.1:", 0) == 0) {
            started = &event;
        }
    }
    ASSERT_NE(started, nullptr);
    const std::string base = started->text("line").substr(std::string("story: demo server on ").size());
    // The pack's config.json names port 9 on the same host, so this tells the demo server's
    // address from the configured one.
    EXPECT_NE(base, "http://127.0.0.1:9");
    // The address announced has to be the one the game is given as its init server.
    EXPECT_NE(
        run.find("log", "line",
                 "story: assets " + assets + ", writable " + driver.writablePath() + ", init server " + base),
        nullptr);
}

TEST_F(StoryProgramTest, TheConfigurationIsTheFileOverTheDefaultsUnderTheCommandLine)
{
    // One value for each layer: "note" comes from the file and cdnBase from the command line,
    // while reportServer is set in neither and so shows the default.
    const StoryRun run =
        story({"--print-config", "--config", "cdnBase=http://cdn.test", "--quiet"}, driver.writablePath());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    rapidjson::Document config;
    config.Parse(run.out.c_str());
    // Standard output must be JSON and nothing else. Text mixed into it would make the parse fail,
    // and the document would not be an object.
    ASSERT_TRUE(config.IsObject()) << run.out;
    EXPECT_STREQ(config["initServer"].GetString(), "http://127.0.0.1:9");
    EXPECT_STREQ(config["note"].GetString(), "test pack");
    EXPECT_STREQ(config["cdnBase"].GetString(), "http://cdn.test");
    EXPECT_STREQ(config["reportServer"].GetString(), "http://127.0.0.1:8765");

    // A pack without the file is still accepted: the program says so on standard error and ends
    // with code 0.
    std::filesystem::remove(assets + "config.json");
    const StoryRun bare = story({"--print-config"}, driver.writablePath());
    EXPECT_EQ(bare.exitCode, 0);
    EXPECT_NE(bare.err.find("no config.json in the asset folder"), std::string::npos) << bare.err;
}
