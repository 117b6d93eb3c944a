#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/Scene.h"
#include "support/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace engine;
using testing_support::TestDriver;

namespace {

// A scene that reports its lifecycle and keeps callbacks of every kind going.
class ProbeScene : public Scene {
public:
    static ProbeScene* create(std::vector<std::string>* events, const std::string& name)
    {
        auto* scene = createAutoreleased<ProbeScene>();
        scene->events = events;
        scene->label = name;
        return scene;
    }
    void onEnter() override
    {
        Scene::onEnter();
        events->push_back(label + " enter");
        scheduleUpdate();
        schedule([this](float) { events->push_back(label + " tick"); }, 0.1f, "tick");
        runAction(RepeatForever::create(Sequence::create(
            DelayTime::create(0.05f), CallFunc::create([this] { events->push_back(label + " act"); }))));
    }
    void onExit() override
    {
        events->push_back(label + " exit");
        Scene::onExit();
    }
    void update(float) override { events->push_back(label + " update"); }
    ~ProbeScene() override { events->push_back(label + " destroyed"); }

    std::vector<std::string>* events = nullptr;
    std::string label;
};

size_t countOf(const std::vector<std::string>& events, const std::string& what)
{
    return static_cast<size_t>(std::count(events.begin(), events.end(), what));
}

TEST(DirectorTest, AReplacedSceneLeavesAtTheSwitchAndItsCallbacksNeverRunAgain)
{
    std::vector<std::string> events; // outlives the driver, which ends the last scene
    TestDriver driver(TestDriver::Options{"/nonexistent/", true, 1});
    driver.runScene(ProbeScene::create(&events, "a"));
    driver.advance(0.5);
    ASSERT_GT(countOf(events, "a tick"), 0u);
    ASSERT_GT(countOf(events, "a act"), 0u);

    Director::getInstance()->replaceScene(ProbeScene::create(&events, "b"));
    EXPECT_EQ(countOf(events, "a exit"), 0u); // nothing happens before the next frame
    events.clear();
    driver.step();
    // This frame still belongs to a; b enters at its switch point, after a left.
    const auto exitAt = std::find(events.begin(), events.end(), "a exit");
    const auto destroyedAt = std::find(events.begin(), events.end(), "a destroyed");
    const auto enterAt = std::find(events.begin(), events.end(), "b enter");
    ASSERT_NE(exitAt, events.end());
    ASSERT_NE(destroyedAt, events.end());
    ASSERT_NE(enterAt, events.end());
    EXPECT_LT(exitAt, destroyedAt);
    EXPECT_LT(destroyedAt, enterAt);
    const size_t afterSwitch = static_cast<size_t>(destroyedAt - events.begin()) + 1;

    driver.advance(2.0);
    for (size_t i = afterSwitch; i < events.size(); ++i) {
        EXPECT_NE(events[i].rfind("a ", 0), 0u) << "after the switch: " << events[i];
    }
    EXPECT_GT(countOf(events, "b tick"), 0u);
    EXPECT_GT(countOf(events, "b update"), 0u);
    EXPECT_GT(countOf(events, "b act"), 0u);
}

TEST(DirectorTest, PausedEngineRunsNoActionsOrUpdatesButStillTakesInput)
{
    std::vector<std::string> events; // outlives the driver, which ends the last scene
    TestDriver driver(TestDriver::Options{"/nonexistent/", true, 1});
    auto* scene = ProbeScene::create(&events, "s");
    driver.runScene(scene);
    bool touched = false;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch*, Event*) { return touched = true; };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);

    Director::getInstance()->pause();
    events.clear();
    driver.advance(1.0);
    driver.touchBegan(Vec2(10, 10));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(touched);

    Director::getInstance()->resume();
    driver.advance(0.2);
    EXPECT_GT(countOf(events, "s update"), 0u);
}

TEST(DirectorTest, StoppedAnimationRunsNoFramesUntilStarted)
{
    std::vector<std::string> events; // outlives the driver, which ends the last scene
    TestDriver driver(TestDriver::Options{"/nonexistent/", true, 1});
    driver.runScene(ProbeScene::create(&events, "s"));
    Director* director = Director::getInstance();
    const uint64_t frames = director->getTotalFrames();
    director->stopAnimation();
    events.clear();
    driver.advance(1.0);
    EXPECT_EQ(director->getTotalFrames(), frames);
    EXPECT_TRUE(events.empty());
    director->startAnimation();
    driver.advance(0.2);
    EXPECT_FALSE(events.empty());
}

TEST(DirectorTest, DesignResolutionIsTheVisibleSizeAndWindowPointsStretchOntoIt)
{
    TestDriver driver(TestDriver::Options{"/nonexistent/", true, 1});
    Director* director = Director::getInstance();
    director->setDesignResolutionSize(1024, 614, ResolutionPolicy::EXACT_FIT);
    director->setFrameSize(2048, 1536);
    EXPECT_EQ(director->getVisibleSize(), Size(1024, 614));
    EXPECT_EQ(director->getVisibleOrigin(), Vec2::ZERO);
    const Vec2 topLeft = director->convertToGL(Vec2(0, 0));
    const Vec2 middle = director->convertToGL(Vec2(1024, 768));
    EXPECT_FLOAT_EQ(topLeft.y, 614.0f);
    EXPECT_FLOAT_EQ(middle.x, 512.0f);
    EXPECT_FLOAT_EQ(middle.y, 307.0f);
    EXPECT_EQ(LayerColor::create(Color4B::BLACK)->getContentSize(), Size(1024, 614));
}

} // namespace
