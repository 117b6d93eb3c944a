// Runs per-frame updates and timed callbacks for targets (usually nodes), and the
// queue of functions other threads hand to the main thread.
//
// Time model: whatever is scheduled during frame F first counts time at frame F+1,
// so a one-second callback scheduled at frame F fires at frame F+60 with 1/60 s
// frames. Within a frame, updates run by priority (lowest first, the action manager
// at PRIORITY_SYSTEM before everything), then timed callbacks in the order they were
// scheduled. Callbacks may schedule and unschedule anything, themselves included.
//
// Keys: a target has at most one timed callback per key. A key is live from its
// schedule until its last run has started (or it is unscheduled, or its target is
// cleaned up); inside its last run it is free already, so a one-shot callback that
// schedules its own key again is armed anew and fires again. Scheduling a key that
// is live does not add a second callback: the running one takes the new interval
// and keeps its callback, its repeats and the time it has counted, so a per-frame
// check scheduled again (a scene initialised twice) still runs once a frame.
// Main thread only, except performFunctionInMainThread.
#pragma once

#include "engine/base/Ref.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Scheduler : public Ref {
public:
    using Callback = std::function<void(float)>;
    static const int PRIORITY_SYSTEM = INT_MIN;

    Scheduler();
    ~Scheduler() override;

    // Closes a frame; the director calls it once per frame, after everything else.
    // Work scheduled between two frames belongs to the next one.
    void endFrame() { ++_frame; }
    // The frame that runs now, or the next one when none runs.
    uint64_t getFrame() const { return _frame; }
    // Advances every unpaused target by dt.
    void update(float dt);

    // `repeat` extra runs after the first (the node's kRepeatForever: endless), the first after
    // `delay`, then every `interval` (every frame when 0). A live key: see above.
    void schedule(const Callback& callback, void* target, float interval, unsigned int repeat, float delay,
                  bool paused, const std::string& key);
    void unschedule(const std::string& key, void* target);
    bool isScheduled(const std::string& key, const void* target) const;
    void scheduleUpdate(const Callback& update, void* target, int priority, bool paused);
    void unscheduleUpdate(void* target);
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(const void* target) const;
    // Whether the target has an update or a live timer scheduled.
    bool hasTarget(const void* target) const;
    // Pauses every target that runs now and returns exactly those, for resumeTargets.
    std::set<void*> pauseAllTargets();
    void resumeTargets(const std::set<void*>& targets);

    // Any thread may post; the functions run on the main thread, in order, when the
    // director next calls runFunctionsFromOtherThreads.
    void performFunctionInMainThread(std::function<void()> function);
    void runFunctionsFromOtherThreads();
    // Blocks until a function has been posted (or one is waiting already) or `timeout`
    // has passed; true when one is waiting. For a host loop that has nothing to do
    // before another thread's answer.
    bool waitForFunctionsFromOtherThreads(std::chrono::microseconds timeout);
    void removeAllFunctionsToBePerformed();

private:
    struct Timer;
    struct UpdateEntry;

    uint64_t _frame = 0;
    uint64_t _sequence = 0;
    std::vector<std::shared_ptr<UpdateEntry>> _updates; // sorted by (priority, sequence)
    std::unordered_map<const void*, std::shared_ptr<UpdateEntry>> _updateByTarget;
    std::vector<std::shared_ptr<Timer>> _timers; // in scheduling order
    std::set<const void*> _pausedTargets;

    std::mutex _functionsMutex;
    std::condition_variable _functionPosted;
    std::vector<std::function<void()>> _functions;
};

} // namespace engine
