// The whole story, end to end: the real `story` program plays it by itself
// (--autoplay) headless and strict, against the demo server it starts, on the
// generated asset pack; the test reads its event log back.
#include "HardeningStory.h"
#include "support/ChildProcess.h"
#include "support/EventLogReader.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Event = testing_support::EventLine;

struct StoryRun {
    int exitCode = -1;
    std::string err;
    std::vector<Event> events;

    std::vector<const Event*> ofType(const std::string& type, const std::string& what = "") const
    {
        std::vector<const Event*> out;
        for (const Event& e : events) {
            if (e.type == type && (what.empty() || e.text("what") == what)) {
                out.push_back(&e);
            }
        }
        return out;
    }
    std::vector<std::string> scenes() const
    {
        std::vector<std::string> names;
        for (const Event* e : ofType("scene")) {
            names.push_back(e->text("name"));
        }
        return names;
    }
};

// What the story shows in order: the scenes and, inside the habit scene, the stages
// and the two ending pictures, as the autoplayer saw them.
std::vector<std::string> storyline(const StoryRun& run)
{
    std::vector<std::string> out;
    for (const Event* e : run.ofType("autoplay")) {
        const std::string what = e->text("what");
        if (what == "scene" || what == "stage" || what == "ending") {
            out.push_back(e->text("name"));
        }
    }
    return out;
}

const std::vector<std::string> kOneStory = {
    "LogoScene",          "PrivacyPopupScene", "MainScene",     "PuzzleGameLayer", "SketchGameLayer",
    "GameHabitCharacter", "WakeupLayer",       "WashFaceLayer", "EatLayer",        "BrushTeethLayer",
    "PoopooLayer",        "HabitEnding",       "FinalEnding",   "PuzzleGameLayer",
};

// The stages and the cards each awards, in the order of the story.
const std::vector<std::pair<std::string, int>> kStageCards = {
    {"WakeupLayer", 4}, {"WashFaceLayer", 4}, {"EatLayer", 6}, {"BrushTeethLayer", 3}, {"PoopooLayer", 4},
};
// The number the stages without numbered cards give theirs.
constexpr int kPlainCard = 1000;

class WholeStoryTest : public ::testing::Test {
protected:
    StoryRun story(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {STORY_EXECUTABLE, "--autoplay", "--headless",
                                         "--strict",       "--quiet",    "--writable",
                                         writable,         "--events",   folder + "e.jsonl"};
        argv.insert(argv.end(), args.begin(), args.end());
        StoryRun run;
        run.exitCode = testing_support::runChild(argv, {}, folder + "out.txt", folder + "err.txt");
        run.err = testing_support::readTextFile(folder + "err.txt");
        run.events = testing_support::readEventLog(folder + "e.jsonl");
        return run;
    }

    static void expectCleanExit(const StoryRun& run)
    {
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_FALSE(run.events.empty());
        EXPECT_EQ(run.events.back().type, "exit");
        EXPECT_EQ(run.events.back().number("code"), 0);
        EXPECT_TRUE(run.ofType("autoplay", "done").size() == 1);
    }

    // The cards of each stage in order: slots 1 to n, plain numbers but in the eating
    // stage, whose six foods give six different numbers from 0 to 31.
    static void expectCards(const StoryRun& run, size_t stories)
    {
        std::vector<const Event*> cards = run.ofType("autoplay", "card");
        size_t expected = 0;
        for (const auto& stage : kStageCards) {
            expected += stage.second;
        }
        ASSERT_EQ(cards.size(), expected * stories);
        size_t next = 0;
        for (size_t s = 0; s < stories; ++s) {
            for (const auto& [stage, count] : kStageCards) {
                std::set<int> numbers;
                for (int slot = 1; slot <= count; ++slot, ++next) {
                    const Event& card = *cards[next];
                    EXPECT_EQ(card.text("name"), stage);
                    EXPECT_EQ(card.number("slot"), slot) << stage;
                    const int number = card.number("number");
                    if (stage == "EatLayer") {
                        EXPECT_GE(number, 0);
                        EXPECT_LE(number, 31);
                        numbers.insert(number);
                    } else {
                        EXPECT_EQ(number, kPlainCard) << stage << " slot " << slot;
                    }
                }
                if (stage == "EatLayer") {
                    EXPECT_EQ(numbers.size(), 6u) << "the six foods give six cards";
                }
            }
        }
    }

    testing_support::ScratchFolder scratch{"whole-story"};
    const std::string& folder = scratch.path();
    std::string writable = folder + "app/";
};

TEST_F(WholeStoryTest, AChildPlaysFromTheLogoThroughEveryScenePictureAndStageToTheReplay)
{
    const StoryRun run = story({"--seed", "3"});
    expectCleanExit(run);
    EXPECT_EQ(storyline(run), kOneStory);
    // The engine's own scene events agree: one scene at a time, in the chain's order.
    const std::vector<std::string> scenes = {"LogoScene",       "PrivacyPopupScene", "MainScene",
                                             "PuzzleGameLayer", "SketchGameLayer",   "GameHabitCharacter",
                                             "PuzzleGameLayer"};
    EXPECT_EQ(run.scenes(), scenes);
    expectCards(run, 1);

    // The title scene showed the demo server's two events, then its promotion.
    std::vector<std::string> popups;
    for (const Event* e : run.ofType("autoplay", "popup")) {
        popups.push_back(e->text("name"));
    }
    EXPECT_EQ(popups, (std::vector<std::string>{"EventAppPopup", "EventAppPopup", "AdAppPopup"}));

    // Every scene and stage was played through the input queue, as the window's touches
    // are: each had touches of its own between its start and the next thing seen.
    std::vector<const Event*> seen;
    for (const Event* e : run.ofType("autoplay")) {
        const std::string what = e->text("what");
        if (what == "scene" || what == "stage") {
            seen.push_back(e);
        }
    }
    const std::vector<const Event*> inputs = run.ofType("input");
    for (size_t i = 0; i + 1 < seen.size(); ++i) {
        const std::string name = seen[i]->text("name");
        if (name == "LogoScene") {
            continue; // it plays itself
        }
        const double from = seen[i]->t;
        const double to = seen[i + 1]->t;
        const auto touches = std::count_if(inputs.begin(), inputs.end(),
                                           [&](const Event* e) { return e->t >= from && e->t < to; });
        EXPECT_GT(touches, 0) << name;
    }
}

TEST_F(WholeStoryTest, TheSettingsAndTheServerExchangeAreThoseOfAFirstStart)
{
    const StoryRun run = story({"--seed", "5"});
    expectCleanExit(run);

    std::vector<std::pair<std::string, std::string>> written;
    std::map<std::string, std::string> last;
    for (const Event* e : run.ofType("setting")) {
        written.emplace_back(e->text("key"), e->text("value"));
        last[e->text("key")] = e->text("value");
    }
    ASSERT_GE(written.size(), 3u);
    // The logo marks the language, the consent is stored, the title marks it again.
    EXPECT_EQ(written[0], (std::pair<std::string, std::string>{"is_korean", "1"}));
    EXPECT_EQ(written[1], (std::pair<std::string, std::string>{"isCheckPrivacy", "true"}));
    EXPECT_EQ(written[2], (std::pair<std::string, std::string>{"is_korean", "1"}));
    // The popup bookkeeping of the title scene: the promotion shown is the next one.
    EXPECT_EQ(last["popup_index"], "1");
    EXPECT_TRUE(last.count("popup_setting_time"));
    EXPECT_TRUE(last.count("interval_popup_time"));
    int eventMarks = 0;
    for (const auto& [key, value] : last) {
        eventMarks += key.rfind("event_", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(eventMarks, 2) << "each event popup closed is remembered";
    // Nothing else is written along the story: the mini-games and habits keep no settings.
    const double titleLeft = run.ofType("scene")[3]->t;
    for (const Event* e : run.ofType("setting")) {
        EXPECT_LT(e->t, titleLeft) << e->text("key");
    }

    // The requests, as they went out: the init request first, then the pictures it
    // named and the reports of what was shown, all to the one demo server.
    std::vector<const Event*> requests = run.ofType("request");
    ASSERT_GE(requests.size(), 9u);
    const std::string init = requests[0]->text("url");
    ASSERT_NE(init.find("/rpc/mobile/other/main/init/v2"), std::string::npos) << init;
    EXPECT_EQ(requests[0]->text("method"), "POST");
    EXPECT_EQ(requests[0]->text("body"), "os=android&package_name=org.storygame.desktop&language=korean");
    const std::string server = init.substr(0, init.find("/rpc/"));
    EXPECT_EQ(server.rfind("http://127.0.0.1:", 0), 0u) << server;
    std::multiset<std::string> paths;
    for (const Event* e : requests) {
        const std::string url = e->text("url");
        ASSERT_EQ(url.rfind(server, 0), 0u) << url;
        paths.insert(e->text("method") + " " + url.substr(server.size()));
        EXPECT_EQ(e->text("method") == "GET", e->text("body").empty()) << url;
    }
    for (const char* picture :
         {"GET /cdn/img/youtube_icon.png", "GET /cdn/img/more_icon.png", "GET /cdn/img/event_1.png",
          "GET /cdn/img/event_2.png", "GET /cdn/img/promo_1.png"}) {
        EXPECT_EQ(paths.count(picture), 1u) << picture;
    }
    EXPECT_EQ(paths.count("POST /rpc/mobile/advertise/event"), 2u) << "one report per event shown";
    EXPECT_GE(paths.count("POST /rpc/mobile/advertise/show"), 1u);
    // All of it while the title scene ran.
    EXPECT_LT(requests.back()->t, run.ofType("scene")[3]->t);

    // The next start remembers the consent: from the logo straight to the title scene.
    const StoryRun again = story({"--seed", "5"});
    expectCleanExit(again);
    const std::vector<std::string> expected = {"LogoScene",       "MainScene",          "PuzzleGameLayer",
                                               "SketchGameLayer", "GameHabitCharacter", "PuzzleGameLayer"};
    EXPECT_EQ(again.scenes(), expected);
    expectCards(again, 1);
}

TEST_F(WholeStoryTest, TwoLoopsPlayTheReplayFromThePuzzleSceneThroughTheWholeStoryAgain)
{
    const StoryRun run = story({"--seed", "11", "--loops", "2"});
    expectCleanExit(run);
    std::vector<std::string> twice = kOneStory;
    twice.insert(twice.end(), kOneStory.begin() + 4, kOneStory.end());
    EXPECT_EQ(storyline(run), twice);
    expectCards(run, 2);
    const std::vector<std::string> scenes = run.scenes();
    EXPECT_EQ(std::count(scenes.begin(), scenes.end(), "MainScene"), 1)
        << "the replay does not pass the title scene";
}

TEST_F(WholeStoryTest, TheSameSeedPlaysTheSameStory)
{
    // The title scene waits for the demo server's answers in real time, so its popups,
    // and with them the beat the start button is pressed on, can come a beat later on a
    // busy machine. Everything from the puzzle scene on is counted from its entry.
    const auto timeline = [](const StoryRun& run) {
        std::vector<std::string> out;
        uint64_t origin = 0;
        for (const Event* e : run.ofType("autoplay")) {
            if (e->text("what") == "popup") {
                out.push_back("popup " + e->text("name"));
                continue;
            }
            const uint64_t frame = e->doc["frame"].GetUint64();
            if (origin == 0 && e->text("what") == "scene" && e->text("name") == "PuzzleGameLayer") {
                origin = frame;
                out.push_back("title left");
            }
            out.push_back(std::to_string(frame - origin) + " " + e->text("what") + " " + e->text("name") +
                          " " + std::to_string(e->number("number")));
        }
        return out;
    };
    const StoryRun first = story({"--seed", "21"});
    expectCleanExit(first);
    writable = folder + "another-app/"; // a first start again
    const StoryRun second = story({"--seed", "21"});
    expectCleanExit(second);
    EXPECT_EQ(timeline(first), timeline(second));
}

TEST_F(WholeStoryTest, AStoryThatCannotGoOnIsReportedStuckWithWhereItStopped)
{
    // Without a network the title scene stops at its notice, which only ends the app.
    const StoryRun offline = story({"--seed", "1", "--offline"});
    EXPECT_EQ(offline.exitCode, 1);
    EXPECT_NE(offline.err.find("autoplay: stuck in MainScene since"), std::string::npos) << offline.err;
    EXPECT_TRUE(offline.ofType("autoplay", "done").empty());
    ASSERT_FALSE(offline.events.empty());
    EXPECT_EQ(offline.events.back().number("code"), 1);
}

// Each habit stage started alone (`--start`), so that it begins at another moment than
// in the story and without the stages before it: still played through to all its cards.
class StageAloneTest : public WholeStoryTest,
                       public ::testing::WithParamInterface<std::pair<std::string, int>> {};

TEST_P(StageAloneTest, AStageStartedAloneIsPlayedThroughToEachOfItsCards)
{
    const auto& [stage, count] = GetParam();
    const StoryRun run = story({"--seed", "7", "--start", stage});
    expectCleanExit(run);
    const std::vector<const Event*> seen = run.ofType("autoplay");
    const auto first =
        std::find_if(seen.begin(), seen.end(), [](const Event* e) { return e->text("what") == "stage"; });
    ASSERT_NE(first, seen.end());
    EXPECT_EQ((*first)->text("name"), stage);
    int cards = 0;
    for (auto it = first + 1; it != seen.end() && (*it)->text("what") != "stage"; ++it) {
        if ((*it)->text("what") == "card") {
            cards += 1;
            EXPECT_EQ((*it)->number("slot"), cards);
        }
    }
    EXPECT_EQ(cards, count) << stage;
}

INSTANTIATE_TEST_SUITE_P(Stages, StageAloneTest, ::testing::ValuesIn(kStageCards),
                         [](const ::testing::TestParamInfo<std::pair<std::string, int>>& paramInfo) {
                             return paramInfo.param.first;
                         });

TEST_F(WholeStoryTest, WithTheSoundOffEachCardIsSeenWithoutItsNumber)
{
    hardening::withStoreIn(writable, [](engine::UserDefault* store) {
        store->setBoolForKey("isBackSound", false);
        ASSERT_TRUE(store->flush());
    });
    const StoryRun run = story({"--seed", "4", "--start", "EatLayer"});
    expectCleanExit(run);
    std::vector<const Event*> cards = run.ofType("autoplay", "card");
    ASSERT_GE(cards.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(cards[i]->text("name"), "EatLayer");
        EXPECT_EQ(cards[i]->number("slot"), static_cast<int>(i) + 1);
        EXPECT_EQ(cards[i]->number("number"), -1) << "no card sound was heard";
    }
    for (const Event* e : run.ofType("sound")) {
        EXPECT_EQ(e->text("file").find("card_"), std::string::npos) << e->text("file");
    }
}

TEST_F(WholeStoryTest, WithoutAnEventLogTheTimelineIsPrinted)
{
    const std::vector<std::string> argv = {STORY_EXECUTABLE, "--autoplay", "--headless", "--strict",
                                           "--quiet",        "--seed",     "2",          "--writable",
                                           writable};
    ASSERT_EQ(testing_support::runChild(argv, {}, folder + "out.txt", folder + "err.txt"), 0)
        << testing_support::readTextFile(folder + "err.txt");
    const std::string out = testing_support::readTextFile(folder + "out.txt");
    for (const char* line :
         {"    0.017 scene LogoScene\n", " scene PrivacyPopupScene\n", "  stage WakeupLayer\n",
          "    card 6 of EatLayer: number ", "  ending FinalEnding\n", " scene PuzzleGameLayer\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << " in:\n" << out;
    }
    // The last line: the story's simulated length against the wall time, and the loops.
    const size_t total = out.rfind("total: ");
    ASSERT_NE(total, std::string::npos) << out;
    EXPECT_NE(out.find(" s of story in ", total), std::string::npos);
    EXPECT_NE(out.find("(1 loop)\n", total), std::string::npos) << out.substr(total);
}

} // namespace
