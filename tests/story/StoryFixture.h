// The fixture of the frame's tests: the game driver with the generated assets in
// strict mode, the test host installed, and a running test game scene.
#pragma once

#include "TestGameScene.h"
#include "support/game/FakeHost.h"
#include "support/game/GameDriver.h"

#include "engine/audio/AudioLog.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class StoryFixture : public ::testing::Test {
protected:
    void start(int slots = 0)
    {
        HostBridge::install(&host);
        driver.runScene(TestGameScene::createScene(slots, &game));
        ASSERT_NE(game, nullptr);
    }

    engine::Vec2 centre() const
    {
        return engine::Vec2(TestGameScene::kWidth / 2, TestGameScene::kHeight / 2);
    }

    // The children of `parent` at z-order `z`, in drawing order.
    static std::vector<engine::Node*> childrenAtZ(engine::Node* parent, int z)
    {
        std::vector<engine::Node*> found;
        for (engine::Node* child : parent->getChildren()) {
            if (child->getLocalZOrder() == z) {
                found.push_back(child);
            }
        }
        return found;
    }

    // Audio log entries of one kind, with the file each concerns.
    std::vector<std::string> filesOf(engine::AudioOp op) const
    {
        std::vector<std::string> files;
        for (const engine::AudioLogEntry& entry : driver.audioLog()) {
            if (entry.op == op) {
                files.push_back(entry.file);
            }
        }
        return files;
    }

    bool played(const std::string& file) const
    {
        for (const std::string& f : filesOf(engine::AudioOp::Play)) {
            if (f == file) {
                return true;
            }
        }
        return false;
    }

    // The first start of `file` in the audio log, or null.
    const engine::AudioLogEntry* firstPlay(const std::string& file) const
    {
        for (const engine::AudioLogEntry& entry : driver.audioLog()) {
            if (entry.op == engine::AudioOp::Play && entry.file == file) {
                return &entry;
            }
        }
        return nullptr;
    }

    // The sounds of the players that are playing (not paused) now.
    static std::vector<std::string> audible()
    {
        std::vector<std::string> files;
        for (const engine::AudioSound& sound : engine::AudioLog::nowPlaying()) {
            if (!sound.paused) {
                files.push_back(sound.file);
            }
        }
        return files;
    }

    static double now() { return engine::Director::getInstance()->getTotalTime(); }

    testing_support::FakeHost host; // outlives the driver, which forgets it
    testing_support::GameDriver driver;
    TestGameScene* game = nullptr;
};
