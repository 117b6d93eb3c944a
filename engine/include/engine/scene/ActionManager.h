// Runs the actions of every node. It retains each target while the target has
// actions and each action while it runs, so an action may remove its own node
// (or stop itself) safely. An action started during frame F is stepped with 0 s in
// frame F (at F's tick, or in the director's second pass after F's input) and counts
// time from frame F+1, like everything the scheduler runs; an action is stepped at
// most once a frame, however often update is called.
// A node's actions are found directly, and what was removed is compacted in place
// at most once a frame, so removing N animated nodes costs N, not N squared.
// Main thread only.
#pragma once

#include "engine/base/Ref.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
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
    struct Slot {
        Action* action = nullptr; // retained; null once removed
        uint64_t bornFrame = 0;
        uint64_t steppedFrame = ~uint64_t(0); // the frame it was last stepped in
    };
    // One node's actions. An element whose target is null is spent: its node has
    // been let go and the slot waits for the next compaction.
    struct Element {
        Node* target = nullptr; // retained while the element is in use
        std::vector<Slot> slots;
        size_t live = 0;    // slots with an action
        bool holes = false; // some slots are null
        bool paused = false;
    };

    Element* find(const Node* target) const;
    void removeActionAt(Element& element, size_t index);
    // After removals: lets an element with no action left go, at once outside update.
    void settle(Element& element);
    // Takes the target's entry out of _byTarget and keeps it for the next target.
    void keepEntry(const Node* target);
    void purgeRemoved();

    Scheduler* _scheduler;           // not owned
    std::vector<Element*> _elements; // in the order targets got their first action
    std::unordered_map<const Node*, Element*> _byTarget;
    // Entries of _byTarget let go, kept to be filled again: a target that gets an
    // action again costs no allocation.
    std::vector<std::unordered_map<const Node*, Element*>::node_type> _spareEntries;
    std::vector<Element*> _spare;  // emptied elements kept for reuse
    std::vector<Node*> _releasing; // scratch of purgeRemoved, kept for its capacity
    bool _updating = false;
    bool _needsPurge = false;
    uint64_t _lastUpdateFrame = ~uint64_t(0);
    bool _addedSinceUpdate = false; // an action started since the last update
};

} // namespace engine
