/*
 * Checks input scripts in two stages: the text is parsed into inputs sorted by frame, then a
 * runner hands them to the game frame by frame. The parser cases look at order, the rounding of
 * times to frames and the error text. The runner case builds a scene with listeners that record
 * what they hear, and calls applyDue before each turn of the director's main loop, as inputs must
 * be in place before the frame that is to see them.
 */
#include "desktop/DesktopHost.h"
#include "desktop/EventLog.h"
#include "desktop/ScriptRunner.h"

#include "app/AppDelegate.h"
#include "support/game/GameDriver.h"

#include "engine/runtime/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Touch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace desktop;
using Type = ScriptInput::Type;

namespace {

// Parses a script that is expected to be good. The check is an EXPECT because an ASSERT cannot be
// used in a function that returns a value, so after a failure the caller still gets whatever was
// parsed.
std::vector<ScriptInput> parsed(const std::string& text)
{
    std::vector<ScriptInput> inputs;
    std::string error;
    EXPECT_TRUE(parseScript(text, "s.jsonl", &inputs, &error)) << error;
    return inputs;
}

} // namespace

TEST(ScriptParser, ReadsEveryTypeInTimeOrderKeepingFileOrderWithinAFrame)
{
    // The lines are out of time order on purpose of the check: touch_ended at 1.0 s comes first
    // but must land fourth. One line ends in a carriage return and line feed, the last has no line
    // end at all, and in one "t" follows "type"; none of this may matter.
    const auto inputs = parsed("# a comment, then a blank line\n"
                               "\n"
                               "{\"t\": 1.0, \"type\": \"touch_ended\", \"x\": 3, \"y\": 4, \"id\": 1}\r\n"
                               "{\"t\": 0.5, \"type\": \"touch_began\", \"x\": 10.5, \"y\": 700}\n"
                               "{\"t\": 0.505, \"type\": \"touch_moved\", \"x\": 11, \"y\": 699}\n"
                               "{\"type\": \"key_back\", \"t\": 0.5}\n"
                               "{\"t\": 2, \"type\": \"video_end\"}\n"
                               "{\"t\": 2, \"type\": \"resume\"}\n"
                               "{\"t\": 3, \"type\": \"background\"}\n"
                               "{\"t\": 4, \"type\": \"foreground\"}\n"
                               "{\"t\": 4, \"type\": \"touch_cancelled\", \"x\": 0, \"y\": 0}\n"
                               "{\"t\": 5, \"type\": \"quit\"}");
    // Stops here on a wrong count, since the checks below index into the list.
    ASSERT_EQ(inputs.size(), 10u);
    // Frame order first: 0.505 s falls in frame 31, after the back key of frame 30.
    std::vector<std::pair<Type, uint64_t>> got;
    for (const auto& input : inputs) {
        got.emplace_back(input.type, input.frame);
    }
    // Inputs that share a frame stay in file order: touch_began before key_back in frame 30,
    // video_end before resume in frame 120.
    const std::vector<std::pair<Type, uint64_t>> expected = {
        {Type::TouchBegan, 30},      {Type::KeyBack, 30}, {Type::TouchMoved, 31},  {Type::TouchEnded, 60},
        {Type::VideoEnd, 120},       {Type::Resume, 120}, {Type::Background, 180}, {Type::Foreground, 240},
        {Type::TouchCancelled, 240}, {Type::Quit, 300},
    };
    EXPECT_EQ(got, expected);
    EXPECT_FLOAT_EQ(inputs[0].x, 10.5f);
    EXPECT_FLOAT_EQ(inputs[0].y, 700.0f);
    // The touch_began line gives no id, and a missing id reads as 0.
    EXPECT_EQ(inputs[0].id, 0);
    // Line numbers count from 1 and include the comment and the blank line, and they stay with the
    // input when sorting moves it.
    EXPECT_EQ(inputs[0].line, 4);
    EXPECT_EQ(inputs[3].id, 1);
    EXPECT_EQ(inputs[3].line, 3);
}

TEST(ScriptParser, ATimeTakesEffectInTheFirstFrameThatReachesIt)
{
    // Times round up to a whole frame at 60 frames a second: 0.001 s is 0.06 of a frame and gives
    // 1, and 1.01 s is 60.6 frames and gives 61. A time that falls exactly on a frame, such as 1.0
    // / 60.0, must not be pushed to the next one by floating-point error.
    EXPECT_EQ(frameForTime(0.0), 0u);
    EXPECT_EQ(frameForTime(0.001), 1u);
    EXPECT_EQ(frameForTime(1.0 / 60.0), 1u);
    EXPECT_EQ(frameForTime(0.5), 30u);
    EXPECT_EQ(frameForTime(1.0), 60u);
    EXPECT_EQ(frameForTime(1.01), 61u);
    EXPECT_EQ(frameForTime(100.0), 6000u);
}

TEST(ScriptParser, ABadLineIsNamedWithItsNumberAndReason)
{
    // The reason is matched as a part of the message. The table covers broken JSON, missing or
    // mistyped members, and members that are unknown or do not belong to the type. A second object
    // on the same line and a byte that is not valid UTF-8 both count as "not JSON".
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"{\"t\": 1, \"type\": \"key_back\"", "not JSON"},
        {"[1, 2]", "not a JSON object"},
        {"{\"type\": \"key_back\"}", "\"t\" is missing"},
        {"{\"t\": \"1\", \"type\": \"key_back\"}", "\"t\" must be a number"},
        {"{\"t\": -0.5, \"type\": \"key_back\"}", "\"t\" must be a number"},
        {"{\"t\": 1e300, \"type\": \"key_back\"}", "\"t\" must be a number"},
        {"{\"t\": 1}", "\"type\" must be given"},
        {"{\"t\": 1, \"type\": 3}", "\"type\" must be given"},
        {"{\"t\": 1, \"type\": \"tap\"}", "unknown type \"tap\""},
        {"{\"t\": 1, \"type\": \"touch_began\", \"y\": 2}", "\"x\" is missing"},
        {"{\"t\": 1, \"type\": \"touch_began\", \"x\": \"2\", \"y\": 2}", "\"x\" must be a number"},
        {"{\"t\": 1, \"type\": \"touch_began\", \"x\": 2, \"y\": 2, \"id\": -1}",
         "\"id\" must be a whole number"},
        {"{\"t\": 1, \"type\": \"touch_began\", \"x\": 2, \"y\": 2, \"id\": 0.5}",
         "\"id\" must be a whole number"},
        {"{\"t\": 1, \"type\": \"touch_began\", \"x\": 2, \"y\": 2, \"ID\": 1}", "unknown member \"ID\""},
        {"{\"t\": 1, \"type\": \"key_back\", \"x\": 2}", "unknown member \"x\" for key_back"},
        {"{\"t\": 1, \"type\": \"key_back\"} {\"t\": 2}", "not JSON"},
        {"{\"t\": 1, \"type\": \"key_\xff\"}", "not JSON"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptInput> inputs;
        std::string error;
        const std::string script = std::string("{\"t\": 0, \"type\": \"resume\"}\n") + c.line + "\n";
        EXPECT_FALSE(parseScript(script, "s.jsonl", &inputs, &error)) << c.line;
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the file name and line.
        EXPECT_EQ(error.rfind("s.jsonl:2: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << " gave: " << error;
    }
}

TEST(ScriptParser, AnUnreadableFileIsAnErrorNamingIt)
{
    std::vector<ScriptInput> inputs;
    std::string error;
    EXPECT_FALSE(loadScript("/nonexistent/folder/s.jsonl", &inputs, &error));
    EXPECT_NE(error.find("/nonexistent/folder/s.jsonl"), std::string::npos) << error;
}

// The inputs reach the game through the director in the frame their time names.
TEST(ScriptRunnerTest, TouchesAndKeysReachTheSceneInTheirFrameAndQuitStopsTheRest)
{
    testing_support::GameDriver driver;
    struct Seen {
        uint64_t frame;
        std::string what;
        float x;
        float y;
        int id;
    };
    // The listeners below write here through references, so it must outlive every turn of the main
    // loop.
    std::vector<Seen> seen;
    engine::Scene* scene = engine::Scene::create();
    engine::Layer* layer = engine::Layer::create();
    scene->addChild(layer);
    auto* touches = engine::EventListenerTouchOneByOne::create();
    const auto record = [&seen](const char* what, engine::Touch* touch) {
        seen.push_back({engine::Director::getInstance()->getTotalFrames(), what, touch->getLocation().x,
                        touch->getLocation().y, touch->getId()});
    };
    // Returning true claims the touch; without that, its moved and ended calls would not come to
    // this listener.
    touches->onTouchBegan = [&](engine::Touch* touch, engine::Event*) {
        record("began", touch);
        return true;
    };
    touches->onTouchMoved = [&](engine::Touch* touch, engine::Event*) { record("moved", touch); };
    touches->onTouchEnded = [&](engine::Touch* touch, engine::Event*) { record("ended", touch); };
    layer->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, layer);
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [&seen](engine::EventKeyboard::KeyCode key, engine::Event*) {
        if (key == engine::EventKeyboard::KeyCode::KEY_BACK) {
            seen.push_back({engine::Director::getInstance()->getTotalFrames(), "back", 0, 0, 0});
        }
    };
    layer->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, layer);
    engine::Director::getInstance()->runWithScene(scene);

    EventLog events;
    AppDelegate app;
    DesktopHost host({}, &app, &events);
    // At 60 frames a second the touch begins in frame 6, moves in frame 12 and ends in frame 18,
    // where the back key follows it. The quit is due in frame 30, and the second back key, due in
    // that same frame but after the quit, must never arrive.
    ScriptRunner runner(parsed("{\"t\": 0.1, \"type\": \"touch_began\", \"x\": 640, \"y\": 100, \"id\": 2}\n"
                               "{\"t\": 0.2, \"type\": \"touch_moved\", \"x\": 650, \"y\": 110, \"id\": 2}\n"
                               "{\"t\": 0.3, \"type\": \"touch_ended\", \"x\": 660, \"y\": 120, \"id\": 2}\n"
                               "{\"t\": 0.3, \"type\": \"key_back\"}\n"
                               "{\"t\": 0.5, \"type\": \"quit\"}\n"
                               "{\"t\": 0.5, \"type\": \"key_back\"}\n"),
                        &host, &events);
    // Both answers come from the parsed script alone, before any input has been applied: 0.5 * 60
    // = 30.
    EXPECT_TRUE(runner.hasQuit());
    EXPECT_EQ(runner.lastFrame(), 30u);

    uint64_t frame = 0;
    // The bound of 60 keeps the test from running forever if the quit is not honoured.
    for (; frame < 60; ++frame) {
        // False means the quit was reached, so frame 30 itself is not run and the counter stays at
        // 30.
        if (!runner.applyDue(frame)) {
            break;
        }
        engine::Director::getInstance()->mainLoop(1.0f / 60);
    }
    EXPECT_EQ(frame, 30u);
    // getTotalFrames counts the frame being run from 1: frame n of the script is n + 1.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].what, "began");
    // 0.1 s is frame 6 of the script, which the director counts as 7.
    EXPECT_EQ(seen[0].frame, 7u);
    EXPECT_FLOAT_EQ(seen[0].x, 640);
    EXPECT_FLOAT_EQ(seen[0].y, 100);
    EXPECT_EQ(seen[0].id, 2);
    EXPECT_EQ(seen[1].what, "moved");
    EXPECT_EQ(seen[1].frame, 13u);
    EXPECT_EQ(seen[2].what, "ended");
    EXPECT_EQ(seen[2].frame, 19u);
    EXPECT_FLOAT_EQ(seen[2].x, 660);
    EXPECT_EQ(seen[3].what, "back");
    // The back key shares its frame with the end of the touch and is heard after it, as in the
    // script.
    EXPECT_EQ(seen[3].frame, 19u);
}
