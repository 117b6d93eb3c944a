// What the mini-game tests share: the game driver on the generated assets in strict
// mode with the test host installed, at the mini-games' design size; a delegate that
// records what a game reports; the jigsaw and the sketch reveal alone in a scene, or
// the real puzzle and sketch scenes; and the places a finger needs to play them.
#pragma once

#include "support/game/FakeHost.h"
#include "support/game/GameDriver.h"

#include "app/NativeEntries.h"
#include "minigame/GameFormatLayerDelegate.h"
#include "minigame/Jigsaw_PuzzleLayer.h"
#include "minigame/PuzzleGameLayer.h"
#include "minigame/SketchGameLayer.h"
#include "minigame/SketchLayer.h"

#include "engine/audio/AudioLog.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class RecordingDelegate : public GameFormatLayerDelegate {
public:
    void endFormat(GameFormatLayer* layer) override
    {
        ends.push_back(layer);
        endTimes.push_back(engine::Director::getInstance()->getTotalTime());
    }
    void actionFormat(engine::Node* node) override { steps.push_back(node); }

    std::vector<GameFormatLayer*> ends;
    std::vector<double> endTimes;
    std::vector<engine::Node*> steps;
};

class MinigameFixture : public ::testing::Test {
protected:
    static constexpr float kWidth = 1024.0f;
    static constexpr float kHeight = 614.0f;

    MinigameFixture()
    {
        HostBridge::install(&host);
        engine::Director::getInstance()->setDesignResolutionSize(kWidth, kHeight,
                                                                 engine::ResolutionPolicy::EXACT_FIT);
    }

    // --- the games alone --------------------------------------------------------
    Jigsaw_PuzzleLayer* startJigsaw(bool reportSteps = true)
    {
        jigsaw = Jigsaw_PuzzleLayer::create(engine::Sprite::create("game_temo/puzzle_bg.jpg"),
                                            engine::Sprite::create("game_temo/puzzle_a.jpg"));
        EXPECT_NE(jigsaw, nullptr);
        if (!jigsaw) {
            return nullptr;
        }
        jigsaw->delegate = &recorder;
        jigsaw->setPlayEnable(true, false);
        if (reportSteps) {
            jigsaw->setActionCallBack();
        }
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(jigsaw);
        driver.runScene(scene);
        return jigsaw;
    }

    // The sketch reveal with the sketch scene's pictures and the given dots.
    SketchLayer* startSketch(const std::vector<engine::Vec2>& dotPlaces, int target)
    {
        SketchLayer::PointList dots;
        for (const engine::Vec2& p : dotPlaces) {
            dots.emplace_back(PointNode::create(p));
        }
        sketch = SketchLayer::create(engine::Sprite::create("game_temo/sketch_bg.jpg"),
                                     engine::Sprite::create("game_temo/sketch_a_2.png"),
                                     engine::Sprite::create("game_temo/sketch_a_1.png"), kSketchCentre, dots,
                                     target);
        EXPECT_NE(sketch, nullptr);
        if (!sketch) {
            return nullptr;
        }
        sketch->delegate = &recorder;
        sketch->setPlayEnable(true, false);
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(sketch);
        driver.runScene(scene);
        return sketch;
    }

    // --- the scenes -------------------------------------------------------------
    // The puzzle scene up to the intro video, which the host has been asked to play.
    PuzzleGameLayer* startPuzzleScene()
    {
        driver.runScene(PuzzleGameLayer::createScene());
        puzzle = dynamic_cast<PuzzleGameLayer*>(driver.runningScene()->getChildren().front());
        EXPECT_NE(puzzle, nullptr);
        EXPECT_TRUE(
            driver.advanceUntil([&] { return host.count(HostBridge::Method::makeVideoViewJni) == 1; }, 2.0));
        return puzzle;
    }
    // ... and on to the jigsaw, once the video's end has been reported.
    Jigsaw_PuzzleLayer* startPuzzleGame()
    {
        if (!startPuzzleScene()) {
            return nullptr;
        }
        nativeCppEndVideo();
        EXPECT_TRUE(driver.advanceUntil([&] { return puzzle->jigsaw != nullptr; }, 0.1));
        jigsaw = puzzle->jigsaw;
        return jigsaw;
    }
    SketchGameLayer* startSketchScene()
    {
        driver.runScene(SketchGameLayer::createScene());
        sketchScene = dynamic_cast<SketchGameLayer*>(driver.runningScene()->getChildren().front());
        EXPECT_NE(sketchScene, nullptr);
        sketch = sketchScene ? sketchScene->sketch : nullptr;
        return sketchScene;
    }

    // --- playing the jigsaw -----------------------------------------------------
    // Where tray piece `i` shows on the screen now (its middle), or nowhere.
    engine::Vec2 trayPieceOnScreen(size_t i) const
    {
        engine::Sprite* piece = jigsaw->trayPieces[i].get();
        engine::Node* cell = piece->getParent();
        return cell ? cell->convertToWorldSpace(piece->getPosition()) : engine::Vec2(-1, -1);
    }
    engine::Vec2 placeOf(size_t trayIndex) const
    {
        return jigsaw->targetPositions[static_cast<size_t>(jigsaw->trayPieces[trayIndex]->getTag())];
    }
    engine::Sprite* boardPieceOf(size_t trayIndex) const
    {
        return jigsaw->boardPieces[static_cast<size_t>(jigsaw->trayPieces[trayIndex]->getTag())].get();
    }
    // Takes tray piece `i` and drags it onto its place (it snaps on the move), then lifts.
    void placeTrayPiece(size_t i)
    {
        const engine::Vec2 from = trayPieceOnScreen(i);
        const engine::Vec2 to = placeOf(i);
        driver.touchBegan(from);
        driver.touchMoved(from + (to - from) * 0.5f);
        driver.touchMoved(to);
        driver.touchEnded(to);
    }

    // --- the audio log ----------------------------------------------------------
    int plays(const std::string& file) const
    {
        int count = 0;
        for (const engine::AudioLogEntry& entry : driver.audioLog()) {
            count += entry.op == engine::AudioOp::Play && entry.file == file ? 1 : 0;
        }
        return count;
    }
    bool sounding(const std::string& file) const
    {
        for (const engine::AudioSound& sound : engine::AudioLog::nowPlaying()) {
            if (sound.file == file && !sound.paused) {
                return true;
            }
        }
        return false;
    }

    std::string runningSceneClass() const
    {
        engine::Scene* scene = driver.runningScene();
        if (!scene || scene->getChildren().empty()) {
            return "";
        }
        engine::Node* shown = scene->getChildren().front();
        if (dynamic_cast<PuzzleGameLayer*>(shown)) {
            return "PuzzleGameLayer";
        }
        if (dynamic_cast<SketchGameLayer*>(shown)) {
            return "SketchGameLayer";
        }
        return "other";
    }

    static double now() { return engine::Director::getInstance()->getTotalTime(); }

    // The sketch scene's picture centre.
    static constexpr engine::Vec2 kSketchCentre{547.0f, kHeight - 290.0f};

    testing_support::FakeHost host; // outlives the driver, which forgets it
    testing_support::GameDriver driver;
    RecordingDelegate recorder;
    Jigsaw_PuzzleLayer* jigsaw = nullptr;
    SketchLayer* sketch = nullptr;
    PuzzleGameLayer* puzzle = nullptr;
    SketchGameLayer* sketchScene = nullptr;
};
