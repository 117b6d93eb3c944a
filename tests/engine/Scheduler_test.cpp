/*
 * Checks when scheduled callbacks and per-frame updates run, frame by frame, and how the scheduler
 * takes in work from other threads. The fixture starts a scene, the tests add nodes to it, and
 * driver.step moves time on by frames of 1/60 s. What is scheduled between frames does not count
 * the first frame that follows, so the expected frame numbers are one higher than the interval
 * alone would give. The last two tests use a worker thread that does nothing but post functions,
 * which wait until the main thread runs them.
 */
#include "engine/actions/Actions.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/timing/Scheduler.h"
#include "support/TestDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace engine;
using testing_support::TestDriver;

namespace {

// Records how often update is called and the total time it was given, so a test can tell skipped
// frames from frames with the wrong length. It takes no updates until scheduleUpdate is called.
class Counter : public Node {
public:
    static Counter* create() { return createAutoreleased<Counter>(); }
    void update(float dt) override
    {
        ++updates;
        seconds += dt;
    }
    int updates = 0;
    double seconds = 0;
};

class SchedulerTest : public ::testing::Test {
protected:
    // Runs after the driver member has been built, and starts the scene so that nodes added in the
    // tests are running at once.
    void SetUp() override
    {
        scene = Scene::create();
        driver.runScene(scene);
    }

    TestDriver driver{TestDriver::Options{"/nonexistent/", true, 1}};
    Scene* scene = nullptr;
};

TEST_F(SchedulerTest, IntervalCallbacksFireOnTheirFramesAndRepeatAsAsked)
{
    auto* node = Node::create();
    scene->addChild(node);
    std::vector<int> everyHalfSecond, once, thrice;
    // The callbacks hold this by reference and therefore record the frame in which they fire.
    int frame = 0;
    node->schedule([&](float) { everyHalfSecond.push_back(frame); }, 0.5f, "half");
    node->scheduleOnce([&](float) { once.push_back(frame); }, 0.25f, "once");
    // A repeat count of 2 means the first call and two more, three in all.
    node->schedule([&](float) { thrice.push_back(frame); }, 0.0f, 2, 0.0f, "thrice");
    for (frame = 1; frame <= 120; ++frame) {
        driver.step();
    }
    // Frame 1 is the frame they were scheduled in: it does not count.
    EXPECT_EQ(everyHalfSecond, (std::vector<int>{31, 61, 91}));
    // 0.25 s is 15 frames, counted from frame 2, hence 16.
    EXPECT_EQ(once, (std::vector<int>{16}));
    EXPECT_EQ(thrice, (std::vector<int>{2, 3, 4}));
    // The repeating callback keeps its key; the one-shot has given its key up after firing.
    EXPECT_TRUE(node->isScheduled("half"));
    EXPECT_FALSE(node->isScheduled("once"));
}

TEST_F(SchedulerTest, PausingAllTargetsFreezesAndResumingContinuesWhereItStopped)
{
    auto* counter = Counter::create();
    scene->addChild(counter);
    counter->scheduleUpdate();
    counter->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    bool fired = false;
    counter->scheduleOnce([&](float) { fired = true; }, 1.0f, "late");
    driver.step(31); // the start frame, then half a second

    Scheduler* scheduler = Director::getInstance()->getScheduler();
    // The returned set names what was paused and is needed later to resume just those targets.
    const std::set<void*> paused = scheduler->pauseAllTargets();
    const int updatesBefore = counter->updates;
    const float xBefore = counter->getPositionX();
    driver.advance(5.0);
    EXPECT_EQ(counter->updates, updatesBefore);
    EXPECT_FLOAT_EQ(counter->getPositionX(), xBefore);
    EXPECT_FALSE(fired);

    // What is scheduled during the pause runs: the pause menu's own nodes work.
    auto* fresh = Counter::create();
    scene->addChild(fresh);
    fresh->scheduleUpdate();
    driver.step(2);
    // Two steps give one update, since the first frame after scheduling does not count.
    EXPECT_EQ(fresh->updates, 1);

    scheduler->resumeTargets(paused);
    // Thirty frames had counted before the pause, so these make 59 of 60: the move is at x 59 and
    // the one-shot is one frame short.
    driver.step(29);
    EXPECT_FALSE(fired);
    EXPECT_NEAR(counter->getPositionX(), 59.0f, 0.01f);
    driver.step(1);
    EXPECT_TRUE(fired);
    EXPECT_NEAR(counter->getPositionX(), 60.0f, 0.01f);
    // Sixty updates of 1/60 s. Had the five seconds of the pause been made up on resuming, the sum
    // would be far larger.
    EXPECT_NEAR(counter->seconds, 1.0, 1e-4);
}

TEST_F(SchedulerTest, CallbacksMayUnscheduleThemselvesAndOthers)
{
    auto* a = Node::create();
    auto* b = Node::create();
    scene->addChild(a);
    scene->addChild(b);
    int aRuns = 0, bRuns = 0;
    // `a` is scheduled first and so runs first. It removes `b` in the same frame, before the turn
    // of `b` comes, so `b` never runs.
    a->schedule(
        [&](float) {
            ++aRuns;
            a->unschedule("a");
            b->unschedule("b");
        },
        "a");
    b->schedule([&](float) { ++bRuns; }, "b");
    driver.step(5);
    EXPECT_EQ(aRuns, 1);
    EXPECT_EQ(bRuns, 0);
}

TEST_F(SchedulerTest, AOneShotThatSchedulesItsOwnKeyFromItsCallbackFiresEveryTime)
{
    auto* node = Node::create();
    scene->addChild(node);
    std::vector<int> fired;
    std::vector<bool> liveInside;
    int frame = 0;
    // Refers to itself by name in order to schedule itself again, so it has to be declared as a
    // std::function before its body can use it.
    std::function<void(float)> rearm = [&](float) {
        fired.push_back(frame);
        // Notes whether the key is still taken while its own callback runs. It must be free by
        // then, or the scheduling below would count as repeating a live key.
        liveInside.push_back(node->isScheduled("again"));
        if (fired.size() < 3) {
            node->scheduleOnce(rearm, 0.1f, "again");
        }
    };
    node->scheduleOnce(rearm, 0.1f, "again");
    for (frame = 1; frame <= 60; ++frame) {
        driver.step();
    }
    // Each arming counts from the frame after it: 6 frames of 1/60 s each time.
    EXPECT_EQ(fired, (std::vector<int>{7, 13, 19}));
    EXPECT_EQ(liveInside, (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(node->isScheduled("again"));
}

TEST_F(SchedulerTest, SchedulingALiveKeyAgainKeepsOneCallbackThatTakesTheNewInterval)
{
    auto* node = Node::create();
    scene->addChild(node);
    std::vector<int> first, second, checks;
    int frame = 0;
    node->schedule([&](float) { first.push_back(frame); }, 0.5f, "tick");
    // A per-frame check scheduled twice, as a scene initialised twice would.
    node->schedule([&](float) { checks.push_back(frame); }, "check");
    node->schedule([&](float) { checks.push_back(-frame); }, "check");
    for (frame = 1; frame <= 12; ++frame) {
        driver.step();
        // Reschedules the live key between frames 10 and 11, when the first callback has 0.15 s of
        // its time behind it.
        if (frame == 10) {
            node->schedule([&](float) { second.push_back(frame); }, 0.25f, "tick");
        }
    }
    // Goes on from frame 13, where the loop above left the counter.
    for (; frame <= 40; ++frame) {
        driver.step();
    }
    // The first callback stays, has counted 9 frames by frame 10 and fires at 0.25 s: frame 16.
    EXPECT_EQ(first, (std::vector<int>{16, 31}));
    // Scheduling a live key again changes the interval and drops the new function.
    EXPECT_TRUE(second.empty());
    // One call for each of the frames 2 to 40. Negative numbers would come from the second
    // function, and two live callbacks would double the count.
    ASSERT_EQ(checks.size(), 39u);
    EXPECT_EQ(checks.front(), 2);
    EXPECT_EQ(checks.back(), 40);
}

TEST_F(SchedulerTest, UpdatesStopWhenTheNodeLeavesAndFollowPriority)
{
    std::vector<std::string> order;
    auto* late = Node::create();
    auto* early = Node::create();
    scene->addChild(late);
    scene->addChild(early);
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    // Scheduled first but with the higher number: a lower priority value runs earlier, so the
    // order must come from 5 and -5 and not from the order of the calls.
    scheduler->scheduleUpdate([&](float) { order.push_back("late"); }, late, 5, false);
    scheduler->scheduleUpdate([&](float) { order.push_back("early"); }, early, -5, false);
    driver.step(2);
    EXPECT_EQ(order, (std::vector<std::string>{"early", "late"}));

    order.clear();
    late->removeFromParentAndCleanup(true);
    driver.step(2);
    EXPECT_EQ(order, (std::vector<std::string>{"early", "early"}));
}

TEST_F(SchedulerTest, FunctionsPostedFromOtherThreadsRunOnTheMainThreadInOrder)
{
    std::vector<int> ran;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> allOnMain{true};
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            // `i` is copied because the loop moves on before the function runs; the rest is held
            // by reference and outlives the queue's use of it.
            scheduler->performFunctionInMainThread([&, i] {
                allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
                // The vector needs no lock, as the functions are run by the main thread after the
                // worker has been joined.
                ran.push_back(i);
            });
        }
    });
    worker.join();
    // Posting alone runs nothing; the queue waits for the next frame.
    EXPECT_TRUE(ran.empty());
    driver.step();
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(ran[i], i);
    }
    EXPECT_TRUE(allOnMain);
}

TEST_F(SchedulerTest, AWaitForAnotherThreadsFunctionEndsWhenOneIsPostedOrTheTimeIsUp)
{
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    // Nothing posted: the whole time passes.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(scheduler->waitForFunctionsFromOtherThreads(std::chrono::milliseconds(20)));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));

    // Posted while waiting: the wait ends with it, long before its time is up.
    std::atomic<bool> waiting{false};
    std::thread worker([&] {
        while (!waiting) {
            std::this_thread::yield();
        }
        // The flag goes up just before the main thread starts to wait, so this pause gives it time
        // to get into the wait before the function is posted.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        scheduler->performFunctionInMainThread([] {});
    });
    waiting = true;
    // The 60 seconds are a bound and are not expected to pass: the return value says that a
    // function arrived.
    EXPECT_TRUE(scheduler->waitForFunctionsFromOtherThreads(std::chrono::seconds(60)));
    worker.join();
    // Still waiting to run: a second wait returns at once.
    EXPECT_TRUE(scheduler->waitForFunctionsFromOtherThreads(std::chrono::seconds(60)));
    // Empties the queue, so the wait of zero length after it finds nothing and returns false.
    scheduler->runFunctionsFromOtherThreads();
    EXPECT_FALSE(scheduler->waitForFunctionsFromOtherThreads(std::chrono::microseconds(0)));
}

} // namespace
