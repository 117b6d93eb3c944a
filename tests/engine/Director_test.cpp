/*
 * Drives the engine's Director through a TestDriver, one 1/60-second frame at a time, and checks
 * scene switching, pausing, stopping, delay timing and the mapping from window to design
 * coordinates. Two small scenes serve as instruments: one writes its lifecycle and callbacks into
 * an event list the test owns, the other records whether each touch found a gate open. Tests queue
 * a change on the Director, advance the driver, then read the recorded strings, answers or draw
 * positions. The driver's step, advance and touchBegan calls are what move time forward, so the
 * order of these calls decides which frame a touch or a switch lands in.
 */
#include "engine/actions/Actions.h"
#include "engine/runtime/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Touch.h"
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
    // The list is borrowed and must outlive the scene, because even the destructor writes to it.
    // Both fields are filled in before the scene is handed to the director, so onEnter already
    // finds a valid pointer and label.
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
        // Three independent callback sources are started here: a per-frame update, a 0.1 s timer
        // and a 0.05 s repeating action. Each logs its own word, so a test can tell which of them
        // kept running or stopped.
        scheduleUpdate();
        schedule([this](float) { events->push_back(label + " tick"); }, 0.1f, "tick");
        runAction(RepeatForever::create(Sequence::create(
            DelayTime::create(0.05f), CallFunc::create([this] { events->push_back(label + " act"); }))));
    }
    void onExit() override
    {
        // Logged before the base class runs its exit, so the entry marks the start of leaving.
        events->push_back(label + " exit");
        Scene::onExit();
    }
    void update(float) override { events->push_back(label + " update"); }
    ~ProbeScene() override { events->push_back(label + " destroyed"); }

    std::vector<std::string>* events = nullptr;
    std::string label;
};

// Counts whole-string matches, so "a tick" does not count entries of a scene with another label.
// The cast gives an unsigned result that compares cleanly with 0u.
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
    // These two checks prove a's callbacks were really running; without them, their absence after
    // the switch would prove nothing.
    ASSERT_GT(countOf(events, "a tick"), 0u);
    ASSERT_GT(countOf(events, "a act"), 0u);

    Director::getInstance()->replaceScene(ProbeScene::create(&events, "b"));
    EXPECT_EQ(countOf(events, "a exit"), 0u); // nothing happens before the next frame
    // Dropping the earlier entries means that everything found below was logged during the single
    // switching frame.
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
    // Kept as an index, not an iterator, because the advance below appends to the vector and may
    // reallocate it. The +1 skips the "a destroyed" entry itself, which also starts with "a ".
    const size_t afterSwitch = static_cast<size_t>(destroyedAt - events.begin()) + 1;

    driver.advance(2.0);
    for (size_t i = afterSwitch; i < events.size(); ++i) {
        // rfind with position 0 can only match at the start of the string, so this is a prefix
        // test: "a tick" gives 0 and fails, "b tick" gives npos and passes.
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
    // The assignment doubles as the return value, so the listener notes the touch and accepts it
    // in one expression.
    listener->onTouchBegan = [&](Touch*, Event*) { return touched = true; };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);

    Director::getInstance()->pause();
    events.clear();
    driver.advance(1.0);
    driver.touchBegan(Vec2(10, 10));
    // Checked after the touch as well as the advance, so the frame that delivers the input must
    // not have run any callbacks either.
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(touched);

    Director::getInstance()->resume();
    driver.advance(0.2);
    EXPECT_GT(countOf(events, "s update"), 0u);
}

// A gate that a touch closes for a tenth of a second: each touch it lets through
// arms a delay, then a call that opens it, or a one-shot callback doing the same.
class GateScene : public Scene {
public:
    static GateScene* create(bool byAction)
    {
        auto* scene = createAutoreleased<GateScene>();
        scene->byAction = byAction;
        return scene;
    }
    void onEnter() override
    {
        Scene::onEnter();
        auto* listener = EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [this](Touch*, Event*) {
            // The answer is recorded before the state changes, so it tells how this touch found
            // the gate: true for open, false for closed.
            answers.push_back(!closed);
            if (closed) {
                return false;
            }
            // Only an open gate reaches this point, so a refused touch never arms a second delay
            // or extends the pending one.
            closed = true;
            if (byAction) {
                runAction(
                    Sequence::create(DelayTime::create(0.1f), CallFunc::create([this] { closed = false; })));
            } else {
                scheduleOnce([this](float) { closed = false; }, 0.1f, "open");
            }
            return true;
        };
        getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    }
    bool byAction = true;
    bool closed = false;
    std::vector<bool> answers;
};

TEST(DirectorTest, AnEventExactlyXSecondsLaterFindsAnXSecondDelayOver)
{
    for (const bool byAction : {true, false}) {
        SCOPED_TRACE(byAction ? "delay action" : "one-shot callback");
        TestDriver driver(TestDriver::Options{"/nonexistent/", true, 1});
        auto* scene = GateScene::create(byAction);
        driver.runScene(scene);
        driver.touchBegan(Vec2(5, 5)); // frame F: accepted, closes the gate
        // touchBegan takes a frame of its own, so four steps after frame F put the next touch at F
        // + 5, not F + 4.
        driver.step(4);
        driver.touchBegan(Vec2(5, 5)); // F + 5: 5/60 s later, refused
        driver.touchBegan(Vec2(5, 5)); // F + 6: exactly 0.1 s later
        driver.touchBegan(Vec2(5, 5)); // F + 7
        // Six frames of 1/60 s make 0.1 s, so the gate must already be open when the touch of F +
        // 6 is answered. That touch closes it again, hence the final false at F + 7.
        EXPECT_EQ(scene->answers, (std::vector<bool>{true, false, true, false}));
    }
}

TEST(DirectorTest, AnActionATouchStartsShowsItsFirstStateInThatFrameAndCountsFromTheNext)
{
    TestDriver driver(TestDriver::Options{"/nonexistent/", true, 1});
    auto* scene = Scene::create();
    auto* node = Node::create();
    scene->addChild(node);
    driver.runScene(scene);
    std::vector<long> drawnX;
    // The drawer samples the node's position once per drawn frame, so the list shows what was
    // visible and not just the final state.
    Director::getInstance()->setSceneDrawer(
        [&](Scene*) { drawnX.push_back(std::lround(node->getPositionX())); });
    int calls = 0;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch*, Event*) {
        // The call takes no time and the move lasts 0.05 s, which is three frames, so 30 units
        // become 10 per frame. If the touch's own frame counted towards the move, the first sample
        // would be 110.
        node->runAction(Sequence::create(CallFunc::create([&] {
                                             ++calls;
                                             node->setPositionX(100);
                                         }),
                                         MoveBy::create(0.05f, Vec2(30, 0))));
        return false;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
    driver.touchBegan(Vec2(1, 1));
    EXPECT_EQ(calls, 1);
    driver.step(3);
    // The drawer refers to locals declared after the driver, which are destroyed before it, so it
    // is removed while they still exist.
    Director::getInstance()->setSceneDrawer(nullptr);
    EXPECT_EQ(calls, 1);
    // Drawn at the touch's frame already moved to 100, then 10 a frame for three frames.
    EXPECT_EQ(drawnX, (std::vector<long>{100, 110, 120, 130}));
}

TEST(DirectorTest, StoppedAnimationRunsNoFramesUntilStarted)
{
    std::vector<std::string> events; // outlives the driver, which ends the last scene
    TestDriver driver(TestDriver::Options{"/nonexistent/", true, 1});
    driver.runScene(ProbeScene::create(&events, "s"));
    Director* director = Director::getInstance();
    // Taken before stopping, so any frame run during the stopped second would show up as a
    // difference.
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
    // The axes scale separately here: 2048 / 1024 = 2 across and 1536 / 614, about 2.5, down. The
    // window point (1024, 768) therefore lands on (512, 307).
    director->setFrameSize(2048, 1536);
    EXPECT_EQ(director->getVisibleSize(), Size(1024, 614));
    EXPECT_EQ(director->getVisibleOrigin(), Vec2::ZERO);
    const Vec2 topLeft = director->convertToGL(Vec2(0, 0));
    const Vec2 middle = director->convertToGL(Vec2(1024, 768));
    // Window y counts down from the top while design y counts up from the bottom, so window y 0
    // becomes the full design height.
    EXPECT_FLOAT_EQ(topLeft.y, 614.0f);
    EXPECT_FLOAT_EQ(middle.x, 512.0f);
    EXPECT_FLOAT_EQ(middle.y, 307.0f);
    EXPECT_EQ(LayerColor::create(Color4B::BLACK)->getContentSize(), Size(1024, 614));
}

TEST(DirectorTest, ResolutionPoliciesPlaceTheDesignAreaAndMapWindowPointsBack)
{
    TestDriver driver(TestDriver::Options{"/nonexistent/", true, 1});
    Director* director = Director::getInstance();
    // Expected values follow from the 1280 x 720 design. For "show all, square" the smaller scale
    // 0.78125 gives a height of 562.5, leaving bars of (1000 - 562.5) / 2 = 218.75. For "no
    // border, wide" the larger scale 1.875 gives a height of 1350, so the origin is (1080 - 1350)
    // / 2 = -135; 1080 / 1.875 = 576 design units stay visible, starting at (720 - 576) / 2 = 72.
    const struct {
        const char* name;
        ResolutionPolicy policy;
        Size frame;
        float scaleX, scaleY;
        Vec2 origin;
        Size visible;
        Vec2 visibleOrigin;
    } cases[] = {
        {"exact fit, square", ResolutionPolicy::EXACT_FIT, Size(1000, 1000), 1000.0f / 1280, 1000.0f / 720,
         Vec2(0, 0), Size(1280, 720), Vec2(0, 0)},
        {"show all, square", ResolutionPolicy::SHOW_ALL, Size(1000, 1000), 1000.0f / 1280, 1000.0f / 1280,
         Vec2(0, 218.75f), Size(1280, 720), Vec2(0, 0)},
        {"show all, wide", ResolutionPolicy::SHOW_ALL, Size(2400, 1080), 1.5f, 1.5f, Vec2(240, 0),
         Size(1280, 720), Vec2(0, 0)},
        {"no border, square", ResolutionPolicy::NO_BORDER, Size(1000, 1000), 1000.0f / 720, 1000.0f / 720,
         Vec2(-389.0f, 0), Size(720, 720), Vec2(280, 0)},
        {"no border, wide", ResolutionPolicy::NO_BORDER, Size(2400, 1080), 2400.0f / 1280, 2400.0f / 1280,
         Vec2(0, -135), Size(1280, 576), Vec2(0, 72)},
        {"same shape", ResolutionPolicy::NO_BORDER, Size(1920, 1080), 1.5f, 1.5f, Vec2(0, 0), Size(1280, 720),
         Vec2(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Policy and frame size are both set on every pass, since the cases share one director and
        // would otherwise inherit the previous case's values.
        director->setDesignResolutionSize(1280, 720, c.policy);
        director->setFrameSize(c.frame.width, c.frame.height);
        const DesignViewport viewport = director->getDesignViewport();
        EXPECT_FLOAT_EQ(viewport.scaleX, c.scaleX);
        EXPECT_FLOAT_EQ(viewport.scaleY, c.scaleY);
        // The tolerance is wider than for y because the "no border, square" entry is rounded:
        // (1000 - 1280 * 1000 / 720) / 2 is about -388.89, written as -389.
        EXPECT_NEAR(viewport.origin.x, c.origin.x, 0.5f);
        EXPECT_NEAR(viewport.origin.y, c.origin.y, 0.01f);
        EXPECT_NEAR(director->getVisibleSize().width, c.visible.width, 0.01f);
        EXPECT_NEAR(director->getVisibleSize().height, c.visible.height, 0.01f);
        EXPECT_NEAR(director->getVisibleOrigin().x, c.visibleOrigin.x, 0.01f);
        EXPECT_NEAR(director->getVisibleOrigin().y, c.visibleOrigin.y, 0.01f);
        // The window's centre is the design centre; the design area's lower left
        // corner is where the viewport puts it (window y counts from the top).
        const Vec2 centre = director->convertToGL(Vec2(c.frame.width / 2, c.frame.height / 2));
        EXPECT_NEAR(centre.x, 640.0f, 0.01f);
        EXPECT_NEAR(centre.y, 360.0f, 0.01f);
        const Vec2 corner =
            director->convertToGL(Vec2(viewport.origin.x, c.frame.height - viewport.origin.y));
        EXPECT_NEAR(corner.x, 0.0f, 0.01f);
        EXPECT_NEAR(corner.y, 0.0f, 0.01f);
    }
}

} // namespace
