/*
 * Plays the animations of a small JSON skeleton on numbered tracks and checks events, track times
 * and the resulting pose. Each simulated frame advances the state and then applies it to the
 * skeleton, and the tests read the arm's angle and the leg's height from the bones. State-wide
 * listeners append start, end and complete events to one list, so their relative order can be
 * checked too. Frame counts mostly stop a frame short of or past a boundary, which keeps float
 * rounding from deciding a result.
 */
#include "engine/skeleton/AnimationState.h"

#include "engine/base/Log.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// "walk" turns the arm (1 s), "jump" lifts the leg (0.5 s), "wave" turns the arm
// back (0.25 s), "blink" switches the hat, "still" has no keys at all.
const char* const kSkeleton = R"({
"skeleton": { "spine": "3.8.99" },
"bones": [ { "name": "root" }, { "name": "arm", "parent": "root" }, { "name": "leg", "parent": "root", "y": 10 } ],
"slots": [ { "name": "hat", "bone": "root", "attachment": "hat" } ],
"skins": [ { "name": "default", "attachments": { "hat": {
    "hat": { "width": 2, "height": 2 }, "hat2": { "width": 3, "height": 3 } } } } ],
"animations": {
    "walk": { "bones": { "arm": { "rotate": [ { "angle": 0 }, { "time": 1, "angle": 90 } ] } } },
    "jump": { "bones": { "leg": { "translate": [ { "y": 0 }, { "time": 0.5, "y": 100 } ] } } },
    "wave": { "bones": { "arm": { "rotate": [ { "angle": 0 }, { "time": 0.25, "angle": -30 } ] } } },
    "blink": { "slots": { "hat": { "attachment": [ { "name": "hat2" } ] } }, "bones": { "root": { "rotate": [ { "time": 0.5 } ] } } },
    "still": {}
}
})";

// Loads the skeleton afresh for each test, so neither a pose nor a mix setting carries over. The
// state and the skeleton are built from the same data and meet in frames().
class AnimationStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLogToStderr(false);
        data = SkeletonJson::readSkeletonData(kSkeleton, nullptr, 1, "state.json");
        // A fatal failure here makes the test body be skipped, so the null skeleton and state are
        // not used.
        ASSERT_TRUE(data);
        skeleton = std::make_unique<Skeleton>(data);
        state = std::make_unique<AnimationState>(data);
        state->setStartListener(
            [this](TrackEntry* e) { events.push_back("start " + e->getAnimationName()); });
        state->setEndListener([this](TrackEntry* e) { events.push_back("end " + e->getAnimationName()); });
        state->setCompleteListener([this](TrackEntry* e) {
            events.push_back("complete " + e->getAnimationName());
            // A looping entry's track time keeps growing, so dividing by the animation's length
            // and truncating gives the loops finished: 2.0 s of the 1 s walk gives 2.
            loopCounts.push_back(static_cast<int>(e->getTrackTime() / e->getAnimationEnd()));
        });
    }
    void TearDown() override
    {
        // Cleared here because a test may have installed a handler that writes to its own locals.
        setMissingAssetHandler(nullptr);
        setLogToStderr(true);
    }

    // Update must come before apply: the first moves the entries' times, the second poses the
    // bones from those times.
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            state->update(kFrame);
            state->apply(*skeleton);
        }
    }
    // The indexes here and in leg() follow the order of "bones" in the JSON: root 0, arm 1, leg 2.
    // Reordering that list breaks both.
    float arm() const { return skeleton->getBones()[1].rotation; }
    float leg() const { return skeleton->getBones()[2].y; }
    int count(const std::string& event) const
    {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }

    std::shared_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
    std::unique_ptr<AnimationState> state;
    std::vector<std::string> events;
    std::vector<int> loopCounts;
};

TEST_F(AnimationStateTest, LoopingEntryCompletesAtEveryLoopEndWithItsLoopCount)
{
    TrackEntry* walk = state->setAnimation(0, "walk", true);
    ASSERT_TRUE(walk);
    // The start event comes from setAnimation itself, before any frame has run.
    EXPECT_EQ(events, (std::vector<std::string>{"start walk"}));
    frames(150); // 2.5 loops
    EXPECT_EQ(count("complete walk"), 2);
    EXPECT_EQ(loopCounts, (std::vector<int>{1, 2}));
    // Track time runs on over the loops while animation time wraps: 2.5 s against 0.5 s, half of
    // the turn to 90 degrees.
    EXPECT_NEAR(walk->getTrackTime(), 2.5f, 1e-3f);
    EXPECT_NEAR(walk->getAnimationTime(), 0.5f, 1e-3f);
    EXPECT_NEAR(arm(), 45.0f, 0.1f);
    EXPECT_EQ(state->getCurrent(0), walk);
    EXPECT_TRUE(walk->getLoop());
    EXPECT_FLOAT_EQ(walk->getAnimationEnd(), 1.0f);
}

TEST_F(AnimationStateTest, NonLoopingEntryCompletesOnceAndHoldsItsLastPose)
{
    TrackEntry* jump = state->setAnimation(0, "jump", false);
    // 29 frames are 0.483 s, just short of the 0.5 s end, and two more make 0.517 s. Stopping at
    // exactly 30 would leave the result to rounding.
    frames(29);
    EXPECT_EQ(count("complete jump"), 0);
    frames(2);
    EXPECT_EQ(count("complete jump"), 1);
    frames(60);
    EXPECT_EQ(count("complete jump"), 1);
    EXPECT_EQ(state->getCurrent(0), jump);
    EXPECT_TRUE(jump->isComplete());
    // The setup height of 10 plus the last key's 100: translate keys are offsets from the setup
    // pose.
    EXPECT_FLOAT_EQ(leg(), 110.0f);

    // Nothing to play still completes, once.
    state->setAnimation(1, "still", false);
    frames(3);
    EXPECT_EQ(count("complete still"), 1);
}

TEST_F(AnimationStateTest, QueuedAnimationStartsWhenTheOneBeforeEnds)
{
    state->setAnimation(0, "jump", false);
    // With a delay of 0 the start is worked out from the entry before, here the end of jump at 0.5
    // s.
    TrackEntry* walk = state->addAnimation(0, "walk", true, 0);
    ASSERT_TRUE(walk);
    EXPECT_EQ(state->getCurrent(0)->getAnimationName(), "jump");
    frames(29);
    EXPECT_EQ(state->getCurrent(0)->getAnimationName(), "jump");
    frames(2);
    EXPECT_EQ(state->getCurrent(0), walk);
    // The old entry completes, the new one starts, and only then does the old one end.
    EXPECT_EQ(events, (std::vector<std::string>{"start jump", "complete jump", "start walk", "end jump"}));
    // The switch is due at 30 frames and 31 have run, so walk already holds one frame of time;
    // nothing is lost at the change.
    EXPECT_NEAR(walk->getTrackTime(), kFrame, 1e-4f);
    EXPECT_FLOAT_EQ(leg(), 10.0f); // jump keyed the leg; walk does not, so it is back at setup

    // Queued after a looping entry: the next loop end, then with the delay.
    state->setAnimation(1, "wave", true);
    frames(6); // 0.1 s into the 0.25 s loop
    TrackEntry* jump = state->addAnimation(1, "jump", false, 0.2f);
    EXPECT_FLOAT_EQ(jump->getDelay(), 0.2f); // a positive delay counts from the predecessor's start
    TrackEntry* last = state->addAnimation(1, "walk", false, 0);
    // Follows the jump queued just above, which does not loop, so the delay is that animation's
    // full 0.5 s.
    EXPECT_NEAR(last->getDelay(), 0.5f, 1e-5f);
    // Drops the queued entries together with the playing one, so the next case starts on an empty
    // track.
    state->clearTrack(1);
    state->setAnimation(1, "wave", true);
    frames(6);
    TrackEntry* afterLoop = state->addAnimation(1, "jump", false, 0);
    // Measured from the start of wave, not from now: 0.1 s have passed and the next loop end is at
    // 0.25 s.
    EXPECT_NEAR(afterLoop->getDelay(), 0.25f, 1e-5f);
    frames(8); // 0.233 s
    EXPECT_EQ(state->getCurrent(1)->getAnimationName(), "wave");
    frames(2); // 0.267 s
    EXPECT_EQ(state->getCurrent(1), afterLoop);
}

TEST_F(AnimationStateTest, MixStartsTheQueuedEntryEarlyAndBlendsOverTheMixTime)
{
    ASSERT_TRUE(state->setMix("jump", "walk", 0.2f));
    // No animation is called "fly", so the mix is refused.
    EXPECT_FALSE(state->setMix("jump", "fly", 0.2f));
    state->setAnimation(0, "jump", false);
    TrackEntry* walk = state->addAnimation(0, "walk", true, 0);
    EXPECT_FLOAT_EQ(walk->getMixDuration(), 0.2f);
    // The 0.2 s mix is taken off jump's 0.5 s, so the blend is over as jump reaches its end.
    EXPECT_NEAR(walk->getDelay(), 0.3f, 1e-5f);
    frames(17);
    EXPECT_EQ(state->getCurrent(0)->getAnimationName(), "jump");
    frames(2); // 0.317 s: walk has begun
    ASSERT_EQ(state->getCurrent(0), walk);
    TrackEntry* jump = walk->getMixingFrom();
    ASSERT_TRUE(jump);
    EXPECT_EQ(jump->getAnimationName(), "jump");
    // 24 frames in all, 0.4 s, so about 0.1 s of the 0.2 s mix has passed.
    frames(5);
    // Half way through the mix: the leg, keyed only by jump, is half way back to its
    // setup height; the arm, keyed only by walk, half way from setup to walk's angle.
    const float alpha = walk->getMixTime() / 0.2f;
    // The fraction is read from the entry, so these bounds make sure the formulas below are tried
    // in mid-blend and not at an end, where they would prove little.
    ASSERT_GT(alpha, 0.3f);
    ASSERT_LT(alpha, 0.7f);
    // At 0.4 s jump alone would hold the leg at 10 + 100 * 0.8 = 90; with alpha 0.5 the blend
    // gives 90 + (10 - 90) * 0.5 = 50.
    const float jumpLeg = 10.0f + 100.0f * jump->getAnimationTime() / 0.5f;
    EXPECT_NEAR(leg(), jumpLeg + (10.0f - jumpLeg) * alpha, 1e-3f);
    // Walk at 0.1 s asks for 9 degrees, and half of that shows.
    EXPECT_NEAR(arm(), 90.0f * walk->getAnimationTime() * alpha, 1e-3f);
    EXPECT_EQ(count("end jump"), 0);
    EXPECT_EQ(count("complete jump"), 0);
    // Reaches 0.6 s, past both the end of jump and the end of the mix at 0.5 s.
    frames(12);
    EXPECT_EQ(count("complete jump"), 1); // it completes while mixing out
    EXPECT_EQ(count("end jump"), 1);
    EXPECT_EQ(walk->getMixingFrom(), nullptr);
    EXPECT_FLOAT_EQ(leg(), 10.0f);
}

TEST_F(AnimationStateTest, SettingAnimationReplacesTheEntryAndRestartsTheLoopCount)
{
    state->setAnimation(0, "jump", false);
    frames(15);
    EXPECT_NEAR(leg(), 60.0f, 0.1f);
    state->setAnimation(0, "walk", true);
    frames(90);
    EXPECT_FLOAT_EQ(leg(), 10.0f);
    EXPECT_EQ(loopCounts, (std::vector<int>{1}));
    state->setAnimation(0, "walk", true);
    // 70 frames are 1.17 s of a new entry, so its first completion counts 1 again rather than
    // going on to 2.
    frames(70);
    EXPECT_EQ(loopCounts, (std::vector<int>{1, 1}));

    // One set over another before any frame: the first never shows.
    events.clear();
    state->setAnimation(0, "jump", false);
    state->setAnimation(0, "wave", false);
    // The end of walk is absent here: it is raised in the next frame, while jump, replaced before
    // it was ever applied, ends at once.
    EXPECT_EQ(events, (std::vector<std::string>{"start jump", "end jump", "start wave"}));
    frames(1);
    EXPECT_EQ(count("end walk"), 1);
    EXPECT_EQ(state->getCurrent(0)->getMixingFrom(), nullptr);
}

TEST_F(AnimationStateTest, ClearingEndsTheEntriesAndKeepsThePose)
{
    state->setAnimation(0, "walk", true);
    state->addAnimation(0, "jump", false, 0);
    state->setAnimation(1, "jump", false);
    frames(30);
    const float armBefore = arm();
    events.clear();
    state->clearTrack(0);
    EXPECT_EQ(state->getCurrent(0), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"end walk"})); // the queued jump never started
    frames(30);
    // Frames without an entry on track 0 must not move the arm back to its setup angle.
    EXPECT_FLOAT_EQ(arm(), armBefore);
    EXPECT_NE(state->getCurrent(1), nullptr);
    state->clearTracks();
    EXPECT_EQ(state->getCurrent(1), nullptr);
    // Counts the jump that played on track 1. The one queued on track 0 had no start and so gets
    // no end.
    EXPECT_EQ(count("end jump"), 1);
    state->clearTrack(7); // an empty or unknown track is nothing to clear
    frames(1);
}

TEST_F(AnimationStateTest, UnknownAnimationIsReportedAndLeavesTheTrackAsItWas)
{
    std::vector<std::string> missing;
    std::vector<std::string> lines;
    setMissingAssetHandler(
        [&](const std::string& kind, const std::string& name) { missing.push_back(kind + ":" + name); });
    const int sink = addLogSink([&](const std::string& line) { lines.push_back(line); });
    TrackEntry* walk = state->setAnimation(0, "walk", true);
    frames(10);
    EXPECT_EQ(state->setAnimation(0, "9", false), nullptr);
    EXPECT_EQ(state->addAnimation(0, "8", false, 0), nullptr);
    EXPECT_EQ(state->setAnimation(-1, "walk", false), nullptr);
    // Valid tracks run from 0 to kMaxTracks - 1. A bad track number returns null but is not
    // reported as a missing animation, so the list below holds two names.
    EXPECT_EQ(state->setAnimation(AnimationState::kMaxTracks, "walk", false), nullptr);
    // Removed while the vector it writes to still exists.
    removeLogSink(sink);
    EXPECT_EQ(missing, (std::vector<std::string>{"animation:9", "animation:8"}));
    // The log line carries the source name that was given when the JSON was read.
    EXPECT_NE(lines[0].find("state.json"), std::string::npos) << lines[0];
    EXPECT_EQ(state->getCurrent(0), walk);
    EXPECT_EQ(walk->getNext(), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"start walk"}));
}

TEST_F(AnimationStateTest, ListenersMayChangeTheAnimationTheyAreCalledFor)
{
    // As the title character does: "2" once, then back to the idle loop from its listener.
    TrackEntry* wave = state->setAnimation(0, "wave", false);
    int reactions = 0;
    wave->setCompleteListener([&](TrackEntry* entry) {
        ++reactions;
        EXPECT_EQ(entry, wave);
        // Replaces the entry while its own callback is running; the entry must stay usable until
        // the callback returns, as the next line still calls it.
        state->setAnimation(0, "walk", true);
        entry->setCompleteListener(nullptr); // replacing itself while running is allowed
    });
    // One frame past the 0.25 s of wave, which is 15 frames.
    frames(16);
    EXPECT_EQ(reactions, 1);
    ASSERT_NE(state->getCurrent(0), nullptr);
    EXPECT_EQ(state->getCurrent(0)->getAnimationName(), "walk");
    frames(130);
    EXPECT_EQ(reactions, 1);
    EXPECT_EQ(count("complete walk"), 2);

    // Clearing everything from a listener is fine too.
    state->setCompleteListener([this](TrackEntry*) { state->clearTracks(); });
    frames(60);
    EXPECT_EQ(state->getCurrent(0), nullptr);
}

TEST_F(AnimationStateTest, HigherTracksLayerOverLowerOnes)
{
    state->setAnimation(0, "walk", true);
    state->setAnimation(1, "wave", false);
    // Walk alone would give 45 degrees. The higher track decides the angle, even though wave
    // reached its end after 0.25 s.
    frames(30);
    EXPECT_NEAR(arm(), -30.0f, 1e-3f); // wave holds its last key over walk
    state->clearTrack(1);
    frames(1);
    EXPECT_NEAR(arm(), 90.0f * 31 / 60, 0.1f);

    // Attachments switch on any track, and go back to setup when the entry is replaced.
    state->setAnimation(2, "blink", false);
    // The key that switches the hat has no time and so counts as 0, which makes the first frame
    // enough.
    frames(1);
    EXPECT_EQ(skeleton->getSlots()[0].attachment->name, "hat2");
    state->setAnimation(2, "still", false);
    frames(1);
    EXPECT_EQ(skeleton->getSlots()[0].attachment->name, "hat");
}

TEST_F(AnimationStateTest, TimeScalesAndDelaysShapeTrackTime)
{
    state->setTimeScale(2.0f);
    TrackEntry* walk = state->setAnimation(0, "walk", true);
    walk->setTimeScale(0.5f);
    // The two scales multiply: 2.0 * 0.5 = 1, so 60 frames give 1.0 s of track time.
    frames(60);
    EXPECT_NEAR(walk->getTrackTime(), 1.0f, 1e-3f);
    state->setTimeScale(0.0f);
    frames(60);
    EXPECT_NEAR(walk->getTrackTime(), 1.0f, 1e-3f);

    state->setTimeScale(1.0f);
    // On an empty track there is no entry to follow, so the delay is waited out from now: 0.5 s,
    // or 30 frames.
    TrackEntry* late = state->addAnimation(1, "jump", false, 0.5f);
    frames(29);
    EXPECT_EQ(late->getTrackTime(), 0.0f);
    EXPECT_FLOAT_EQ(leg(), 10.0f);
    // Uses up the last frame of the delay, so the 15 after it are the entry's own 0.25 s and the
    // leg rises to 10 + 50.
    frames(1);
    frames(15);
    EXPECT_NEAR(late->getTrackTime(), 0.25f, 1e-3f);
    EXPECT_NEAR(leg(), 60.0f, 0.5f);
}

} // namespace
