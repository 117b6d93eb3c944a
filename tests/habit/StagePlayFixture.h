// The fixture of the later habit stages' tests: the game driver with the generated
// assets in strict mode, a habit scene at the habit design size, and the ways a
// child plays the eating, tooth-brushing and toilet stages through by touch.
#pragma once

#include "habit/BrushTeethLayer.h"
#include "habit/EatLayer.h"
#include "habit/GameHabitCharacter.h"
#include "habit/PoopooLayer.h"
#include "support/game/GameDriver.h"

#include "engine/audio/AudioLog.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

class StagePlayFixture : public ::testing::Test {
protected:
    static constexpr int kEatIndex = 2;
    static constexpr int kBrushIndex = 3;
    static constexpr int kToiletIndex = 4;
    // The touch gate lets one touch through every 0.1 s: wait this long between touches.
    static constexpr double kGateGap = 0.12;

    static void useHabitDesignSize()
    {
        engine::Director::getInstance()->setDesignResolutionSize(1024, 614,
                                                                 engine::ResolutionPolicy::EXACT_FIT);
    }

    // A habit scene whose play begins at once with stage `index`, as `story --start` opens it.
    void startAt(int index)
    {
        useHabitDesignSize();
        driver.runScene(GameHabitCharacter::createSceneFromStage(index));
        habit = dynamic_cast<GameHabitCharacter*>(driver.runningScene()->getChildren().front());
        ASSERT_NE(habit, nullptr);
    }
    template <typename Stage> Stage* stageAt(int index) const
    {
        return habit ? dynamic_cast<Stage*>(habit->stageAt(index)) : nullptr;
    }

    // --- sounds ---
    int plays(const std::string& stageFile, const std::string& folder) const
    {
        const std::string file = "habit/game5_5/" + folder + stageFile;
        return static_cast<int>(std::count_if(
            driver.audioLog().begin(), driver.audioLog().end(), [&](const engine::AudioLogEntry& entry) {
                return entry.op == engine::AudioOp::Play && entry.file == file;
            }));
    }
    bool sounding(const std::string& stageFile, const std::string& folder) const
    {
        const std::vector<std::string> now = driver.playingSounds();
        return std::find(now.begin(), now.end(), "habit/game5_5/" + folder + stageFile) != now.end();
    }
    int logCount(const std::string& line) const
    {
        const std::vector<std::string> lines = driver.logLines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    static std::string currentAnimation(engine::SkeletonAnimation* skeleton, int track = 0)
    {
        engine::TrackEntry* entry = skeleton ? skeleton->getCurrent(track) : nullptr;
        return entry ? entry->getAnimationName() : "";
    }

    // --- the eating stage ---
    // A point on the food of `slot`, clear of the other foods.
    static engine::Vec2 onFood(EatLayer* stage, int slot)
    {
        return stage->foods[slot]->getPosition() + engine::Vec2(0, 20);
    }
    // One spoonful of the slot's food carried to the mouth and the finger lifted.
    void feedBite(EatLayer* stage, int slot)
    {
        driver.touchBegan(onFood(stage, slot));
        driver.touchMoved(stage->skeletonPosition + engine::Vec2(100, 100));
        driver.touchMoved(stage->skeletonPosition);
        driver.touchEnded(stage->skeletonPosition);
    }
    void eatEverything(EatLayer* stage)
    {
        for (int slot = 0; slot < EatLayer::kSlots; ++slot) {
            for (int bite = 0; bite < EatLayer::kBitesPerFood; ++bite) {
                feedBite(stage, slot);
            }
        }
    }

    // --- the tooth-brushing stage ---
    // Three toothpaste taps, each after the last animation, then the slide to the second scene.
    void putToothpaste(BrushTeethLayer* stage)
    {
        for (int tap = 0; tap < 3; ++tap) {
            driver.advanceUntil([stage] { return !stage->pasteBusy; }, 3.0);
            driver.advance(kGateGap);
            driver.tap(stage->pasteCharacter->getPosition());
        }
        driver.advanceUntil([stage] { return stage->gameState == BrushTeethLayer::kBrushing; }, 3.0);
        driver.advance(2.0); // the slide
    }
    // The character's place on the screen in the second scene.
    static engine::Vec2 brushingCharacter(BrushTeethLayer* stage)
    {
        return stage->sceneTwoLayer->convertToWorldSpace(stage->character->getPosition());
    }
    // The toothbrush rubbed over the character for `moves` counted moves, finger kept down.
    void brush(BrushTeethLayer* stage, int moves)
    {
        const engine::Vec2 at = brushingCharacter(stage);
        driver.touchBegan(at);
        for (int i = 0; i < moves; ++i) {
            driver.touchMoved(at + engine::Vec2(i % 2 ? 30.0f : -30.0f, 10.0f));
        }
    }
    // The cup held at the mouth until the foam is gone.
    void rinse(BrushTeethLayer* stage)
    {
        driver.advance(kGateGap);
        driver.touchBegan(stage->cup->getPosition());
        driver.touchMoved(brushingCharacter(stage));
        driver.advanceUntil([stage] { return stage->gameState == BrushTeethLayer::kFinished; }, 5.0);
        driver.touchEnded(brushingCharacter(stage));
    }
    void brushTeethThrough(BrushTeethLayer* stage)
    {
        putToothpaste(stage);
        brush(stage, 319);
        driver.touchEnded(brushingCharacter(stage));
        rinse(stage);
    }

    // --- the toilet stage ---
    void dragCharacterOn(PoopooLayer* stage)
    {
        driver.advance(kGateGap);
        driver.touchBegan(stage->startPoint);
        driver.touchMoved((stage->startPoint + stage->characterTarget()) * 0.5f);
        driver.touchMoved(stage->characterTarget());
        driver.touchEnded(stage->characterTarget());
    }
    // The finger held on the character for `frames` frames, left down. The began frame
    // ran its update before the touch, so the holding counts from the frame after it.
    void holdCharacter(PoopooLayer* stage, int frames)
    {
        driver.advance(kGateGap);
        driver.touchBegan(stage->targetPoint);
        driver.step(frames);
    }
    void toiletThrough(PoopooLayer* stage)
    {
        dragCharacterOn(stage);
        holdCharacter(stage, 300);
        driver.touchEnded(stage->targetPoint);
        ASSERT_TRUE(driver.advanceUntil([stage] { return stage->gameState == PoopooLayer::kPanel3; }, 5.0));
        driver.advance(2.0); // panel 3 rises
        driver.tap(engine::Vec2(500, 300));
        ASSERT_TRUE(driver.advanceUntil([stage] { return stage->gameState == PoopooLayer::kPaper; }, 6.0));
        driver.advance(2.0); // panel 1 comes back
        driver.touchBegan(stage->paperRoll->getPosition());
        driver.touchMoved(stage->paperTarget());
        driver.touchEnded(stage->paperTarget());
        ASSERT_TRUE(driver.advanceUntil([stage] { return stage->gameState == PoopooLayer::kLever; }, 4.0));
        driver.advance(2.0); // panel 2 slides in
        pullLever(stage, -60.5f);
    }
    // A point at `heading` degrees (clockwise from up) and `distance` from the lever's pivot.
    static engine::Vec2 aroundLever(PoopooLayer* stage, float heading, float distance = 120.0f)
    {
        const float radians = heading / 57.29578f;
        return stage->lever->getPosition() +
               engine::Vec2(distance * std::sin(radians), distance * std::cos(radians));
    }
    // A drag on the lever's handle that turns it by `turn` degrees.
    void pullLever(PoopooLayer* stage, float turn)
    {
        driver.advance(kGateGap);
        const engine::Vec2 grip = stage->lever->getPosition() + engine::Vec2(-100, 0);
        driver.touchBegan(grip);
        const float start = HabitFormat::getAngleOffset(stage->lever->getPosition(), grip);
        driver.touchMoved(aroundLever(stage, start + turn / 2));
        driver.touchMoved(aroundLever(stage, start + turn));
        driver.touchEnded(aroundLever(stage, start + turn));
    }

    testing_support::GameDriver driver;
    GameHabitCharacter* habit = nullptr;
};
