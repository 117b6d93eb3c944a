/*
 * Runs frame animations on a sprite through the director's main loop and checks which picture
 * shows at each moment. The expected picture is worked out separately from the action's own
 * elapsed time, so the tests hold whichever tick the action begins on. The end of an animation is
 * checked both ways, keeping the last frame and restoring the original picture.
 */
#include "engine/actions/Animation.h"

#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture2D.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <gtest/gtest.h>

#include <vector>

using engine::Animate;
using engine::Animation;
using engine::AnimationFrame;
using engine::Director;
using engine::Rect;
using engine::RefPtr;
using engine::Size;
using engine::Sprite;
using engine::SpriteFrame;
using engine::Texture2D;
using engine::Vec2;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Builds one sheet with three 8 x 8 frames along the top and a 16 x 16 original lower down. The
// differing sizes let the content size show which kind of picture the sprite has taken.
class AnimateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pixels are all alike: frames are told apart by their frame objects, not by how they
        // look.
        std::vector<unsigned char> pixels(32 * 32 * 4, 255);
        _sheet = Texture2D::createWithRGBA(pixels.data(), 32, 32);
        for (int i = 0; i < 3; ++i) {
            _frames.emplace_back(SpriteFrame::createWithTexture(_sheet.get(), Rect(8.0f * i, 0, 8, 8)));
        }
        _original = SpriteFrame::createWithTexture(_sheet.get(), Rect(0, 16, 16, 16));
        auto* scene = engine::Scene::create();
        _sprite = Sprite::createWithSpriteFrame(_original.get());
        scene->addChild(_sprite);
        Director::getInstance()->runWithScene(scene);
        // Steps the new scene once before a test adds its action.
        Director::getInstance()->mainLoop(kFrame);
    }

    // The director is shared by the whole process, so the scene must not stay in it for the next
    // test.
    void TearDown() override { Director::getInstance()->reset(); }

    // Frames of 1, 2 and 1 units at 0.1 s: they start at 0, 0.1 and 0.3 s of a loop.
    Animation* makeAnimation(unsigned int loops)
    {
        const float units[] = {1, 2, 1};
        std::vector<AnimationFrame*> frames;
        for (size_t i = 0; i < _frames.size(); ++i) {
            frames.push_back(AnimationFrame::create(_frames[i].get(), units[i]));
        }
        return Animation::create(frames, 0.1f, loops);
    }

    // The frame index that must show `elapsed` seconds into the action: the last one
    // once every loop is over.
    static size_t expectedFrame(double elapsed, unsigned int loops)
    {
        // The 1e-6 keeps a time that falls just short of a border through rounding on the later
        // side of it.
        if (elapsed + 1e-6 >= 0.4 * loops) {
            return 2;
        }
        // Takes off the whole loops: with 2 loops, 0.75 s gives 0.75 - 0.4 = 0.35 s into the
        // second, so frame 2.
        const double inLoop = elapsed - 0.4 * static_cast<int>((elapsed + 1e-6) / 0.4);
        return inLoop + 1e-6 >= 0.3 ? 2 : inLoop + 1e-6 >= 0.1 ? 1 : 0;
    }

    RefPtr<Texture2D> _sheet;
    std::vector<RefPtr<SpriteFrame>> _frames;
    RefPtr<SpriteFrame> _original;
    Sprite* _sprite = nullptr;
};

TEST_F(AnimateTest, EachFrameShowsFromItsStartTimeAndTheLastStays)
{
    // Held here because the sprite lets go of the action when it finishes, and the loop below
    // still asks for its elapsed time.
    RefPtr<Animate> animate(Animate::create(makeAnimation(1)));
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.4f);
    _sprite->runAction(animate.get());
    int framesShown[3] = {0, 0, 0};
    // The tick limit makes an action that never ends fail instead of hanging the test.
    for (int tick = 0; tick < 60 && _sprite->getNumberOfRunningActions() > 0; ++tick) {
        Director::getInstance()->mainLoop(kFrame);
        const size_t want = expectedFrame(animate->getElapsed(), 1);
        ASSERT_TRUE(_sprite->isFrameDisplayed(_frames[want].get()))
            << "at " << animate->getElapsed() << " s, frame " << want << " should show";
        ++framesShown[want];
    }
    EXPECT_EQ(_sprite->getNumberOfRunningActions(), 0u);
    // The two-unit frame holds for 0.2 s: 12 ticks. The others at least their 0.1 s.
    EXPECT_GE(framesShown[0], 6);
    // The middle frame has another on either side, so its count is exact; the outer two may gain a
    // tick where the action starts or ends.
    EXPECT_EQ(framesShown[1], 12);
    EXPECT_GE(framesShown[2], 6);
    Director::getInstance()->mainLoop(kFrame);
    EXPECT_TRUE(_sprite->isFrameDisplayed(_frames[2].get()));
    EXPECT_EQ(_sprite->getContentSize(), Size(8, 8));
}

TEST_F(AnimateTest, LoopsStartOverAndTheOriginalFrameComesBack)
{
    Animation* animation = makeAnimation(2);
    animation->setRestoreOriginalFrame(true);
    RefPtr<Animate> animate(Animate::create(animation));
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.8f);
    _sprite->runAction(animate.get());
    bool sawSecondLoop = false;
    while (_sprite->getNumberOfRunningActions() > 0) {
        Director::getInstance()->mainLoop(kFrame);
        // On the tick that ends the action the original picture is already back, so comparing it
        // with an animation frame would fail.
        if (_sprite->getNumberOfRunningActions() == 0) {
            break;
        }
        const double elapsed = animate->getElapsed();
        ASSERT_TRUE(_sprite->isFrameDisplayed(_frames[expectedFrame(elapsed, 2)].get()))
            << "at " << elapsed << " s";
        // Past 0.41 s the first frame can show only if a second loop has begun.
        sawSecondLoop = sawSecondLoop || (elapsed > 0.41 && expectedFrame(elapsed, 2) == 0);
    }
    EXPECT_TRUE(sawSecondLoop);
    EXPECT_TRUE(_sprite->isFrameDisplayed(_original.get()));
    EXPECT_EQ(_sprite->getContentSize(), Size(16, 16));

    // Stopped halfway, the sprite gets its picture back as well.
    Animate* again = Animate::create(animation);
    _sprite->runAction(again);
    // Ten ticks are about 0.17 s, inside the middle frame's span from 0.1 to 0.3 s.
    for (int i = 0; i < 10; ++i) {
        Director::getInstance()->mainLoop(kFrame);
    }
    EXPECT_TRUE(_sprite->isFrameDisplayed(_frames[1].get()));
    _sprite->stopAction(again);
    EXPECT_TRUE(_sprite->isFrameDisplayed(_original.get()));
}

TEST_F(AnimateTest, AnimationsFromSpriteFramesAddUpTheirDelays)
{
    Animation* animation =
        Animation::createWithSpriteFrames({_frames[0].get(), nullptr, _frames[1].get()}, 0.25f, 3);
    EXPECT_EQ(animation->getFrames().size(), 2u);
    EXPECT_FLOAT_EQ(animation->getTotalDelayUnits(), 2.0f);
    EXPECT_FLOAT_EQ(animation->getDuration(), 0.5f);
    EXPECT_FLOAT_EQ(Animate::create(animation)->getDuration(), 1.5f);
    EXPECT_EQ(Animate::create(nullptr), nullptr);
    EXPECT_EQ(AnimationFrame::create(nullptr, 1.0f), nullptr);
}

} // namespace
