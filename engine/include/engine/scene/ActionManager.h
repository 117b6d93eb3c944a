// Runs the actions of every node. It retains each target while the target has
// actions and each action while it runs, so an action may remove its own node
// (or stop itself) safely. An action started during frame F is stepped with 0 s at
// F's tick and counts time from frame F+1, like everything the scheduler runs.
// Main thread only.
#pragma once

#include "engine/base/Ref.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class Action;
class Node;
class Scheduler;

class ActionManager : public Ref {
public:
    // `scheduler` (not owned) supplies the frame count.
    explicit ActionManager(Scheduler* scheduler);
    ~ActionManager() override;

    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    size_t getNumberOfRunningActions() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    void update(float dt);

private:
    struct Element {
        Node* target = nullptr;       // retained while it has actions
        std::vector<Action*> actions; // retained; null once removed
        std::vector<uint64_t> bornFrames;
        bool paused = false;
    };

    Element* find(const Node* target) const;
    void removeActionAt(Element& element, size_t index);
    void purgeRemoved();

    Scheduler* _scheduler; // not owned
    std::vector<Element*> _elements;
    bool _updating = false;
};

} // namespace engine
