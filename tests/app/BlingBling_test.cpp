/*
 * Runs BlingBling nodes in a driven scene and checks their stars and sounds frame by frame. Each
 * test creates a node through the fixture, which adds it to the running scene, then steps the
 * driver and reads the stars from the node's sparkles list. That list keeps the stars after they
 * leave the scene, so their final position, scale and opacity can still be checked. Expected times
 * are worked out at 60 frames a second, with the first step counted as time zero. Sounds are read
 * back from the driver's audio log.
 */
#include "app/BlingBling.h"
#include "app/Util.h"
#include "support/game/GameDriver.h"

#include "engine/audio/AudioLog.h"
#include "engine/base/Random.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

using namespace engine;
using testing_support::GameDriver;

namespace {

class BlingBlingTest : public ::testing::Test {
protected:
    void SetUp() override { driver.runScene(Scene::create()); }

    // Adds the node to the running scene, so that stepping the driver runs it. A null result is
    // passed on for the test to assert on.
    BlingBling* sparkle(const Size& area, int kind, float scale, float delay, bool withSound)
    {
        BlingBling* node = BlingBling::create(area, kind, scale, delay, withSound);
        if (node) {
            driver.runningScene()->addChild(node);
        }
        return node;
    }

    // The sounds started so far, by file.
    std::vector<std::string> playedSounds() const
    {
        std::vector<std::string> files;
        for (const AudioLogEntry& entry : driver.audioLog()) {
            if (entry.op == AudioOp::Play) {
                files.push_back(entry.file);
            }
        }
        return files;
    }

    GameDriver driver;
};

// An area and the number of twinkle stars expected in it.
struct TwinkleCase {
    Size area;
    int stars;
};

class TwinkleAreaTest : public BlingBlingTest, public ::testing::WithParamInterface<TwinkleCase> {};

TEST_P(TwinkleAreaTest, StarsSitOnTheAreasGridAtTheGivenScale)
{
    const TwinkleCase& c = GetParam();
    const float scale = 1.5f;
    BlingBling* node = sparkle(c.area, BlingBling::kTwinkle, scale, 0.0f, false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getContentSize(), c.area);
    ASSERT_EQ(node->sparkles.size(), static_cast<size_t>(c.stars));
    EXPECT_EQ(node->getChildrenCount(), static_cast<size_t>(c.stars));

    // The grid is a twentieth of each side, cut to a whole number. For 130 x 70 the steps are 6
    // and 3, so stars lie at multiples of 6 up to 120 across and multiples of 3 up to 60 upwards.
    const int stepX = static_cast<int>(c.area.width * 0.05f);
    const int stepY = static_cast<int>(c.area.height * 0.05f);
    for (const RefPtr<Sprite>& star : node->sparkles) {
        const Vec2 p = star->getPosition();
        EXPECT_EQ(p.x, std::floor(p.x));
        EXPECT_EQ(p.y, std::floor(p.y));
        // An area under 20 points wide would give a step of 0, and the remainder below would
        // divide by zero.
        if (stepX > 0) {
            EXPECT_EQ(static_cast<int>(p.x) % stepX, 0) << p.x;
        }
        if (stepY > 0) {
            EXPECT_EQ(static_cast<int>(p.y) % stepY, 0) << p.y;
        }
        EXPECT_LE(p.x, 20.0f * stepX);
        EXPECT_LE(p.y, 20.0f * stepY);
        // 0.3 plus 0 to 4 tenths of the given scale.
        const float steps = (star->getScale() - 0.3f) / (0.1f * scale);
        // With a scale of 1.5 the allowed values run from 0.3 to 0.9 in steps of 0.15. The
        // quotient is only nearly whole in floating point, so it is rounded before the range is
        // checked.
        EXPECT_NEAR(steps, std::round(steps), 1e-4);
        EXPECT_GE(std::round(steps), 0.0f);
        EXPECT_LE(std::round(steps), 4.0f);
        // No frame has run yet, so even the first star is still invisible.
        EXPECT_EQ(star->getOpacity(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Areas, TwinkleAreaTest,
                         ::testing::Values(TwinkleCase{Size(100, 100), 9}, TwinkleCase{Size(130, 70), 6},
                                           TwinkleCase{Size(49, 49), 1}, TwinkleCase{Size(260, 40), 6}));

class TwinkleTimingTest : public BlingBlingTest, public ::testing::WithParamInterface<float> {};

// Star i waits the delay, fades in over i x 0.025 s and out over 0.3 s, then leaves.
// Its opacity is followed frame by frame; t counts from the frame the sparkle starts in.
TEST_P(TwinkleTimingTest, EachStarFadesInLongerThanTheOneBeforeThenFadesOutAndLeaves)
{
    const double delay = GetParam();
    BlingBling* node = sparkle(Size(100, 100), BlingBling::kTwinkle, 1.0f, GetParam(), false);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->sparkles.size(), 9u);

    const double frame = 1.0 / 60;
    // The last star, number 8, leaves at 8 x 0.025 + 0.3 = 0.5 s after the delay. The extra 0.05 s
    // gives three spare frames: 33 in all without a delay, 63 with half a second.
    const int frames = static_cast<int>(std::lround((delay + 0.55) * 60));
    for (int f = 1; f <= frames; ++f) {
        driver.step();
        // The first step only starts the actions, so it stands for t = 0 when there is no delay.
        const double t = (f - 1) * frame - delay;
        for (size_t i = 0; i < 9; ++i) {
            Sprite* star = node->sparkles[i].get();
            const double fadeIn = static_cast<double>(i) * 0.025;
            const double end = fadeIn + 0.3;
            // Within half a frame of the end, rounding decides whether the star has left, so that
            // frame is not judged. Star 0 ends at 0.3 s, exactly on a frame.
            if (std::fabs(t - end) > frame / 2) {
                EXPECT_EQ(star->getParent() != nullptr, t < end) << "star " << i << " t=" << t;
            }
            // A star that has left has no opacity to follow. Star 0 has a fade-in of no length and
            // jumps to full at t = 0, where rounding after a delay could put the jump one frame
            // either way.
            if (t >= end || (i == 0 && std::fabs(t) < frame / 2)) {
                continue;
            }
            // For star 8, whose fade-in lasts 0.2 s, t = 0.1 gives 127.5 on the way up and t =
            // 0.35 gives 127.5 on the way down. During the delay it stays 0. Star 0 never reaches
            // the division by fadeIn, since no t is both at least 0 and below 0.
            double expected = 0.0;
            if (t >= 0 && t < fadeIn) {
                expected = 255.0 * t / fadeIn;
            } else if (t >= fadeIn) {
                expected = 255.0 * (1.0 - (t - fadeIn) / 0.3);
            }
            // One frame of fade-out changes the opacity by 255 / 18, about 14, so a star running a
            // frame early or late falls outside this tolerance.
            EXPECT_NEAR(star->getOpacity(), expected, 3.0) << "star " << i << " t=" << t;
        }
    }
    EXPECT_EQ(node->getChildrenCount(), 0u);
    // The list still holds every star, and is their only owner.
    for (const RefPtr<Sprite>& star : node->sparkles) {
        EXPECT_EQ(star->getParent(), nullptr);
        EXPECT_EQ(star->getReferenceCount(), 1u);
    }
}

TEST_F(BlingBlingTest, TheFirstTwinkleStarShowsAtOnceAndTheNinthTakesAFifthOfASecond)
{
    BlingBling* node = sparkle(Size(100, 100), BlingBling::kTwinkle, 1.0f, 0.0f, false);
    ASSERT_NE(node, nullptr);
    Sprite* first = node->sparkles.front().get();
    Sprite* ninth = node->sparkles.back().get();
    driver.step(); // the sparkle starts
    EXPECT_EQ(first->getOpacity(), 255);
    EXPECT_EQ(ninth->getOpacity(), 0);
    // Six frames are 0.1 s, half of the ninth star's 0.2 s fade-in.
    driver.step(6);
    EXPECT_NEAR(ninth->getOpacity(), 127.5, 3.0);
    driver.step(6); // 0.2 s: at its peak, where its fade-out begins
    EXPECT_NEAR(ninth->getOpacity(), 255.0, 3.0);
    // The first star has faded out for 0.2 of its 0.3 s, leaving a third: 85.
    EXPECT_NEAR(first->getOpacity(), 255.0 / 3, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Delays, TwinkleTimingTest, ::testing::Values(0.0f, 0.5f));

// The burst direction a star was thrown in, and the jitter added to it, from its
// offset as a fraction of the area (the directions lie 0.29 or more apart; the
// jitter is at most 0.1).
std::pair<float, float> splitOffset(float fraction)
{
    // Picking the nearest is unambiguous, as the jitter is less than half the smallest gap. A
    // fraction of 0.8071 is 0.1 from 0.7071 but 0.193 from 1, so it splits into 0.7071 and 0.1.
    const float candidates[] = {-1.0f, -0.7071f, 0.0f, 0.7071f, 1.0f};
    float best = candidates[0];
    for (float c : candidates) {
        if (std::fabs(fraction - c) < std::fabs(fraction - best)) {
            best = c;
        }
    }
    return {best, fraction - best};
}

bool isJitter(float value)
{
    // Only three values count as jitter: -0.1, 0 and 0.1, each within a small rounding error.
    return std::fabs(value + 0.1f) < 1e-3f || std::fabs(value) < 1e-3f || std::fabs(value - 0.1f) < 1e-3f;
}

TEST_F(BlingBlingTest, ABurstOverOneHundredSquareThrowsNineStarsOneDirectionTwice)
{
    const Size area(100, 100);
    const Vec2 centre(50, 50);
    const float delay = 0.25f;
    BlingBling* node = sparkle(area, BlingBling::kBurst, 1.0f, delay, false);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->sparkles.size(), 9u);

    // -1 marks a star not yet seen to move or to leave; otherwise each entry keeps the first frame
    // in which it happened.
    std::vector<int> firstMoved(9, -1);
    std::vector<int> leftAt(9, -1);
    // The slowest star needs 0.25 s of delay, up to 0.2 s more and about 0.57 s for the longest
    // throw, a diagonal with full jitter. Ninety frames, or 1.5 s, cover that.
    for (int frame = 1; frame <= 90; ++frame) {
        driver.step();
        for (size_t i = 0; i < 9; ++i) {
            Sprite* star = node->sparkles[i].get();
            if (firstMoved[i] < 0 && star->getPosition() != centre) {
                firstMoved[i] = frame;
            }
            if (leftAt[i] < 0 && !star->getParent()) {
                leftAt[i] = frame;
            }
        }
    }

    std::set<std::pair<float, float>> directions;
    std::vector<std::pair<float, float>> byStar;
    for (size_t i = 0; i < 9; ++i) {
        Sprite* star = node->sparkles[i].get();
        ASSERT_GT(leftAt[i], 0) << "star " << i << " never left";
        // The star has left the scene, but its position is still the point where it stopped.
        const Vec2 offset = star->getPosition() - centre;
        const auto [dx, jx] = splitOffset(offset.x / area.width);
        const auto [dy, jy] = splitOffset(offset.y / area.height);
        EXPECT_TRUE(isJitter(jx)) << jx;
        EXPECT_TRUE(isJitter(jy)) << jy;
        byStar.emplace_back(dx, dy);
        // Only the first eight go into the set, so it can be full only if they all differ. The
        // ninth is compared with star 0 separately.
        if (i < 8) {
            directions.emplace(dx, dy);
        }
        // Either sign is accepted, since a star may turn half a circle in either direction.
        EXPECT_NEAR(std::fabs(star->getRotation()), 180.0f, 1e-3);
        EXPECT_EQ(star->getOpacity(), 0);
        const float scale = star->getScale();
        EXPECT_TRUE(std::fabs(scale - 0.4f) < 1e-4 || std::fabs(scale - 0.5f) < 1e-4 ||
                    std::fabs(scale - 0.6f) < 1e-4)
            << scale;

        // It starts after the delay and up to 0.2 s more, and travels 200 points a second.
        EXPECT_GE(firstMoved[i], static_cast<int>(delay * 60));
        EXPECT_LE(firstMoved[i], static_cast<int>((delay + 0.2f) * 60) + 2);
        // Speed is fixed, so the distance sets the time: a throw of 100 points straight to the
        // side takes 0.5 s, or 30 frames. The tolerance allows for the start and the end each
        // falling on a whole frame.
        const double travelFrames = offset.length() / 200.0 * 60.0;
        EXPECT_NEAR(leftAt[i] - firstMoved[i], travelFrames, 1.5) << "star " << i;
    }
    // Exact comparison of floats works here because splitOffset returns its own candidate
    // constants, which are the same literals as these.
    const std::set<std::pair<float, float>> eight = {{-1, 0},
                                                     {1, 0},
                                                     {0, 1},
                                                     {0, -1},
                                                     {0.7071f, 0.7071f},
                                                     {0.7071f, -0.7071f},
                                                     {-0.7071f, 0.7071f},
                                                     {-0.7071f, -0.7071f}};
    EXPECT_EQ(directions, eight);
    // Eight directions serve nine stars, so the last takes the first one's direction again. Its
    // jitter may differ and is not compared.
    EXPECT_EQ(byStar[8], byStar[0]);
    EXPECT_EQ(node->getChildrenCount(), 0u);
}

TEST_F(BlingBlingTest, TheBurstDirectionsAreShuffled)
{
    // Under different seeds the first star does not always take the same direction.
    std::set<std::pair<float, float>> firstDirections;
    for (unsigned int seed = 1; seed <= 6; ++seed) {
        // Fixed seeds make the outcome the same on every run.
        setFixedRandomSeed(seed);
        BlingBling* node = sparkle(Size(100, 100), BlingBling::kBurst, 1.0f, 0.0f, false);
        ASSERT_NE(node, nullptr);
        // With no delay, a star needs at most about 0.77 s to start and land, so after one second
        // the position is final.
        driver.advance(1.0);
        const Vec2 offset = node->sparkles[0]->getPosition() - Vec2(50, 50);
        // The jitter is dropped here; kept in, it would make two throws in one direction look
        // different and let the test pass without any shuffling.
        firstDirections.emplace(splitOffset(offset.x / 100).first, splitOffset(offset.y / 100).first);
    }
    EXPECT_GT(firstDirections.size(), 1u);
}

TEST_F(BlingBlingTest, AnUnknownKindMakesNoStarsAndNoSound)
{
    // Sound is asked for, so the silence checked below comes from the kind and not from the flag.
    BlingBling* node = sparkle(Size(100, 100), 3, 1.0f, 0.0f, true);
    ASSERT_NE(node, nullptr);
    driver.advance(1.0);
    EXPECT_TRUE(node->sparkles.empty());
    EXPECT_TRUE(playedSounds().empty());
}

// One combination of kind, sound setting and request. The name becomes part of the test's name, so
// it must be unique and made of characters gtest accepts there.
struct SoundCase {
    const char* name;
    int kind;
    bool soundOn;
    bool withSound;
    const char* expected; // null: silent
    size_t stars;
};

class BlingBlingSoundTest : public BlingBlingTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(BlingBlingSoundTest, PlaysItsSoundAfterTheDelayOnlyWhenAskedAndSoundIsOn)
{
    const SoundCase& c = GetParam();
    // Util is shared by the whole program, so each case sets the switch itself instead of relying
    // on what an earlier test left.
    Util::getInstance()->soundOn = c.soundOn;
    BlingBling* node = sparkle(Size(100, 100), c.kind, 1.0f, 0.5f, c.withSound);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->sparkles.size(), c.stars);
    // The 0.5 s delay is 30 frames, counted from the first step. After 29 steps 28 frames have
    // passed and nothing may sound; two more steps reach the 30th.
    driver.step(29);
    EXPECT_TRUE(playedSounds().empty());
    driver.step(2);
    if (c.expected) {
        EXPECT_EQ(playedSounds(), std::vector<std::string>{c.expected});
        const AudioLogEntry& play = driver.audioLog().front();
        EXPECT_FALSE(play.loop);
        EXPECT_FLOAT_EQ(play.volume, 1.0f);
    } else {
        EXPECT_TRUE(playedSounds().empty());
    }
    // A further second shows that the sound is not started again.
    driver.advance(1.0);
    EXPECT_EQ(playedSounds().size(), c.expected ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlingBlingSoundTest,
    ::testing::Values(SoundCase{"TwinkleWithSound", BlingBling::kTwinkle, true, true, "sound/twinkle.mp3", 9},
                      SoundCase{"BurstWithSound", BlingBling::kBurst, true, true, "sound/ui_base_4.mp3", 9},
                      SoundCase{"TwinkleSoundOff", BlingBling::kTwinkle, false, true, nullptr, 9},
                      SoundCase{"BurstSoundOff", BlingBling::kBurst, false, true, nullptr, 9},
                      SoundCase{"BurstNotAsked", BlingBling::kBurst, true, false, nullptr, 9}),
    [](const ::testing::TestParamInfo<SoundCase>& paramInfo) { return paramInfo.param.name; });

TEST_F(BlingBlingTest, PlaySndIsSilentWhileSoundIsOff)
{
    BlingBling* node = sparkle(Size(10, 10), 0, 1.0f, 0.0f, false);
    ASSERT_NE(node, nullptr);
    Util::getInstance()->soundOn = false;
    node->playSnd("sound/ui_base_1.mp3");
    // No frame is stepped in this test: playSnd checks the switch and starts the sound within the
    // call itself.
    EXPECT_TRUE(playedSounds().empty());
    Util::getInstance()->soundOn = true;
    node->playSnd("sound/ui_base_1.mp3");
    EXPECT_EQ(playedSounds(), std::vector<std::string>{"sound/ui_base_1.mp3"});
}

} // namespace
