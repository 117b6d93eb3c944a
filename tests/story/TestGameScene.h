// A small game scene for the frame's tests: it counts the calls of gameBegin and,
// like the stages, asks the touch gate on every touch and shows the touch effect
// where a touch is let through. The story's scenes run at 1024 x 614, and so does it.
#pragma once

#include "story/GameScene.h"

#include "engine/runtime/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Touch.h"

#include <vector>

class TestGameScene : public GameScene {
public:
    static constexpr float kWidth = 1024.0f;
    static constexpr float kHeight = 614.0f;

    // A new scene holding a new test game scene with `slots` item slots; `layer`
    // receives the game scene.
    static engine::Scene* createScene(int slots, TestGameScene** layer)
    {
        engine::Director::getInstance()->setDesignResolutionSize(kWidth, kHeight,
                                                                 engine::ResolutionPolicy::EXACT_FIT);
        engine::Scene* scene = engine::Scene::create();
        auto* game = new TestGameScene();
        game->itemSlotCount = slots;
        if (!game->init()) {
            game->release();
            *layer = nullptr;
            return scene;
        }
        game->autorelease();
        scene->addChild(game);
        *layer = game;
        return scene;
    }

    bool init() override
    {
        if (!GameScene::init()) {
            return false;
        }
        auto* touches = engine::EventListenerTouchOneByOne::create();
        touches->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
            const bool letThrough = touchStart();
            gateAnswers.push_back(letThrough);
            if (letThrough) {
                showEffect(touch->getLocation());
            }
            return letThrough;
        };
        getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, this);
        return true;
    }

    void gameBegin() override { ++gameBeginCalls; }

    int gameBeginCalls = 0;
    // What the touch gate answered to each touch that reached the scene.
    std::vector<bool> gateAnswers;

protected:
    ~TestGameScene() override = default;
};
