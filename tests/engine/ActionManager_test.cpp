// The action manager's bookkeeping: which nodes it holds and for how long, and the
// order it steps them in, through removals in and out of the frame's step.
#include "engine/actions/Actions.h"
#include "engine/runtime/Director.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "support/TestDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using testing_support::TestDriver;

namespace {

// Says when it goes.
class MortalNode : public Node {
public:
    static MortalNode* create(bool* gone)
    {
        auto* node = createAutoreleased<MortalNode>();
        node->_gone = gone;
        return node;
    }

protected:
    ~MortalNode() override { *_gone = true; }

private:
    bool* _gone = nullptr;
};

class ActionManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = Scene::create();
        driver.runScene(scene);
    }
    static ActionManager* manager() { return Director::getInstance()->getActionManager(); }

    TestDriver driver{TestDriver::Options{"/nonexistent/", true, 1}};
    Scene* scene = nullptr;
};

TEST_F(ActionManagerTest, ANodeIsHeldWhileItHasActionsAndLetGoOnceTheyAreOver)
{
    // Stopped outside the frame's step: let go at once.
    bool stoppedGone = false;
    auto* stopped = MortalNode::create(&stoppedGone);
    scene->addChild(stopped);
    stopped->runAction(RepeatForever::create(MoveBy::create(1.0f, Vec2(1, 0))));
    driver.step();
    stopped->removeFromParent();
    EXPECT_TRUE(stoppedGone);

    // Its last action ends in the step: let go when the step is over, in that frame.
    bool endedGone = false;
    auto* ended = MortalNode::create(&endedGone);
    scene->addChild(ended);
    ended->runAction(Sequence::create(DelayTime::create(0.05f), RemoveSelf::create()));
    driver.step(3);
    EXPECT_FALSE(endedGone);
    driver.step();
    EXPECT_TRUE(endedGone);
    EXPECT_EQ(manager()->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionManagerTest, AnActionStartedOnANodeWhoseLastActionJustEndedRuns)
{
    auto* node = Node::create();
    scene->addChild(node);
    int calls = 0;
    node->runAction(Sequence::create(DelayTime::create(0.05f), CallFunc::create([&] {
                                         node->runAction(MoveBy::create(0.05f, Vec2(30, 0)));
                                     })));
    driver.step(4); // the first ends here and hands over to the second
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    driver.step(3);
    EXPECT_NEAR(node->getPositionX(), 30.0f, 1e-3f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    node->runAction(CallFunc::create([&] { ++calls; }));
    driver.step();
    EXPECT_EQ(calls, 1);
}

TEST_F(ActionManagerTest, NodesAreSteppedInTheOrderTheyGotActionsThroughRemovalsAndComings)
{
    std::vector<std::string> order;
    auto every = [&](const std::string& name) {
        return RepeatForever::create(Sequence::create(
            DelayTime::create(1.0f / 60), CallFunc::create([&order, name] { order.push_back(name); })));
    };
    std::vector<Node*> nodes;
    for (const char* name : {"a", "b", "c", "d"}) {
        auto* node = Node::create();
        scene->addChild(node);
        node->runAction(every(name));
        nodes.push_back(node);
    }
    driver.step(2);
    order.clear();
    nodes[1]->removeFromParent(); // b goes outside the step
    // c stops itself and d adds a second action, inside the step.
    nodes[2]->runAction(Sequence::create(DelayTime::create(1.0f / 60), CallFunc::create([&] {
                                             nodes[2]->stopAllActions();
                                             nodes[3]->runAction(every("d2"));
                                         })));
    auto* e = Node::create();
    scene->addChild(e);
    e->runAction(every("e"));
    driver.step(2);
    nodes[0]->stopAllActions();
    nodes[0]->runAction(every("a2")); // a comes back: now after e
    driver.step(2);
    // Frame by frame: b gone; then c stopped in the step, d's second born and e; then
    // c's place closed and a, back with a new action, after the others.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "d", "a", "c", "d", "e", "d", "d2", "e", "d", "d2",
                                               "e", "a2"}));
    EXPECT_EQ(manager()->getNumberOfRunningActions(), 4u);
    manager()->removeAction(nodes[3]->getActionByTag(Action::INVALID_TAG));
    EXPECT_EQ(nodes[3]->getNumberOfRunningActions(), 1u);
}

} // namespace
