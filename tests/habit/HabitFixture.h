// The fixture of the habit tests: the game driver with the generated assets in strict
// mode, the fake host, the habit scene's 1024 x 614 design size, and ways to
// start the habit scene (from its opening, or with one stage first) and read what it
// played.
#pragma once

#include "support/game/FakeHost.h"
#include "support/game/GameDriver.h"

#include "habit/GameHabitCharacter.h"
#include "habit/HabitFormat.h"

#include "engine/audio/AudioLog.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class HabitFixture : public ::testing::Test {
protected:
    HabitFixture()
    {
        HostBridge::install(&host);
        engine::Director::getInstance()->setDesignResolutionSize(1024, 614,
                                                                 engine::ResolutionPolicy::EXACT_FIT);
    }

    // The habit scene with stage `index` first, play begun at once.
    void startStage(int index)
    {
        driver.runScene(GameHabitCharacter::createSceneFromStage(index));
        grabScene();
    }

    // The habit scene from its opening picture; tapped after 3 s, play begins 1.5 s later.
    void startWithOpening()
    {
        driver.runScene(GameHabitCharacter::createScene());
        grabScene();
    }

    void grabScene()
    {
        const auto& children = driver.runningScene()->getChildren();
        ASSERT_FALSE(children.empty());
        scene = dynamic_cast<GameHabitCharacter*>(children.front());
        ASSERT_NE(scene, nullptr);
    }

    template <typename Stage> Stage* stage() const
    {
        return scene ? dynamic_cast<Stage*>(scene->stageAt(scene->stageIndex)) : nullptr;
    }

    // Touch gate friendly tap: down, up, and a pause so the next touch is let through.
    void tap(const engine::Vec2& at)
    {
        driver.tap(at);
        driver.advance(0.1);
    }

    int plays(const std::string& file) const
    {
        int count = 0;
        for (const engine::AudioLogEntry& entry : driver.audioLog()) {
            count += entry.op == engine::AudioOp::Play && entry.file == file ? 1 : 0;
        }
        return count;
    }

    std::vector<double> playTimes(const std::string& file) const
    {
        std::vector<double> times;
        for (const engine::AudioLogEntry& entry : driver.audioLog()) {
            if (entry.op == engine::AudioOp::Play && entry.file == file) {
                times.push_back(entry.time);
            }
        }
        return times;
    }

    // Playing now and not paused.
    static bool audible(const std::string& file)
    {
        for (const engine::AudioSound& sound : engine::AudioLog::nowPlaying()) {
            if (!sound.paused && sound.file == file) {
                return true;
            }
        }
        return false;
    }

    int logCount(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : driver.logLines()) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    static double now() { return engine::Director::getInstance()->getTotalTime(); }

    testing_support::FakeHost host; // outlives the driver, which forgets it
    testing_support::GameDriver driver;
    GameHabitCharacter* scene = nullptr;
};
