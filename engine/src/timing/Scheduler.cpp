/*
 * Runs per-frame updates and interval timers from update(), and hands over functions posted by
 * other threads. Unscheduling only flags an entry as removed; update() skips flagged entries and
 * erases them once both walks are done, so neither list shrinks while it is walked. Pausing is
 * kept per target in _pausedTargets and covers its update and its timers alike. The posted
 * functions are a separate queue, the one part guarded by a mutex, and run from
 * runFunctionsFromOtherThreads(), not from update().
 */
#include "engine/timing/Scheduler.h"

#include "engine/base/FrameTime.h"

#include <algorithm>

namespace engine {

struct Scheduler::Timer {
    Callback callback;
    void* target = nullptr;
    std::string key;
    double interval = 0;
    double delay = 0;
    bool useDelay = false;
    unsigned int repeat = 0; // extra runs after the first
    bool forever = false;
    unsigned int timesExecuted = 0;
    double elapsed = 0;
    uint64_t bornFrame = 0;
    bool removed = false;
};

struct Scheduler::UpdateEntry {
    Callback callback;
    void* target = nullptr;
    int priority = 0;
    uint64_t sequence = 0;
    uint64_t bornFrame = 0;
    bool removed = false;
};

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

void Scheduler::schedule(const Callback& callback, void* target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key)
{
    if (!callback || !target) {
        return;
    }
    for (auto& timer : _timers) {
        if (!timer->removed && timer->target == target && timer->key == key) {
            // A live key is never doubled: it takes the new interval and keeps the rest.
            timer->interval = interval;
            return;
        }
    }
    // `paused` counts only for a target with nothing live yet, so the test must come before the
    // new timer is added. Passing false does not resume a target already paused.
    if (paused && !hasTarget(target)) {
        _pausedTargets.insert(target);
    }
    auto timer = std::make_shared<Timer>();
    timer->callback = callback;
    timer->target = target;
    timer->key = key;
    timer->interval = interval;
    timer->delay = delay;
    timer->useDelay = delay > 0.0f;
    timer->forever = repeat == 0xffffffffu - 1;
    timer->repeat = repeat;
    timer->bornFrame = _frame;
    _timers.push_back(std::move(timer));
}

void Scheduler::unschedule(const std::string& key, void* target)
{
    for (auto& timer : _timers) {
        if (!timer->removed && timer->target == target && timer->key == key) {
            timer->removed = true;
        }
    }
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const
{
    return std::any_of(_timers.begin(), _timers.end(), [&](const std::shared_ptr<Timer>& t) {
        return !t->removed && t->target == target && t->key == key;
    });
}

void Scheduler::scheduleUpdate(const Callback& update, void* target, int priority, bool paused)
{
    if (!update || !target) {
        return;
    }
    auto existing = _updateByTarget.find(target);
    if (existing != _updateByTarget.end() && !existing->second->removed) {
        // With the same priority the entry already there stays, callback included, and the new one
        // is ignored. Another priority needs a new place in the order, so the old entry is dropped
        // and a new one made.
        if (existing->second->priority == priority) {
            return;
        }
        unscheduleUpdate(target);
    }
    if (paused && !hasTarget(target)) {
        _pausedTargets.insert(target);
    }
    auto entry = std::make_shared<UpdateEntry>();
    entry->callback = update;
    entry->target = target;
    entry->priority = priority;
    entry->sequence = _sequence++;
    entry->bornFrame = _frame;
    // Lower priorities come first, and equal ones in the order they were added: with 0, 0, 5 in
    // the list, a new 0 goes in at index 2.
    auto pos =
        std::upper_bound(_updates.begin(), _updates.end(), entry,
                         [](const std::shared_ptr<UpdateEntry>& a, const std::shared_ptr<UpdateEntry>& b) {
                             return a->priority < b->priority;
                         });
    _updates.insert(pos, entry);
    _updateByTarget[target] = entry;
}

void Scheduler::unscheduleUpdate(void* target)
{
    auto it = _updateByTarget.find(target);
    if (it != _updateByTarget.end()) {
        // The flagged entry waits in _updates for the next sweep but leaves the map at once, so
        // the target can be scheduled again before then.
        it->second->removed = true;
        _updateByTarget.erase(it);
    }
}

void Scheduler::unscheduleAllForTarget(void* target)
{
    for (auto& timer : _timers) {
        if (timer->target == target) {
            timer->removed = true;
        }
    }
    unscheduleUpdate(target);
    // Unlike unschedule() and unscheduleUpdate(), this also forgets the pause, so work scheduled
    // later for this target does not start out paused by it.
    _pausedTargets.erase(target);
}

void Scheduler::unscheduleAll()
{
    for (auto& timer : _timers) {
        timer->removed = true;
    }
    for (auto& entry : _updates) {
        // The system updates (the action manager) belong to the engine and stay.
        if (entry->priority != PRIORITY_SYSTEM) {
            entry->removed = true;
            _updateByTarget.erase(entry->target);
        }
    }
    _pausedTargets.clear();
}

bool Scheduler::hasTarget(const void* target) const
{
    if (_updateByTarget.count(target)) {
        return true;
    }
    return std::any_of(_timers.begin(), _timers.end(),
                       [&](const std::shared_ptr<Timer>& t) { return !t->removed && t->target == target; });
}

void Scheduler::pauseTarget(void* target)
{
    _pausedTargets.insert(target);
}

void Scheduler::resumeTarget(void* target)
{
    _pausedTargets.erase(target);
}

bool Scheduler::isTargetPaused(const void* target) const
{
    return _pausedTargets.count(target) > 0;
}

// Returns only the targets this call paused. If A was paused before and B was running, the result
// is {B}, and passing it to resumeTargets() leaves A paused.
std::set<void*> Scheduler::pauseAllTargets()
{
    std::set<void*> paused;
    auto pauseOne = [&](void* target) {
        if (_pausedTargets.insert(target).second) {
            paused.insert(target);
        }
    };
    for (auto& entry : _updates) {
        if (!entry->removed) {
            pauseOne(entry->target);
        }
    }
    for (auto& timer : _timers) {
        if (!timer->removed) {
            pauseOne(timer->target);
        }
    }
    return paused;
}

void Scheduler::resumeTargets(const std::set<void*>& targets)
{
    for (void* target : targets) {
        resumeTarget(target);
    }
}

void Scheduler::update(float dt)
{
    // Entries added while this runs are appended; indices keep the walk valid.
    for (size_t i = 0; i < _updates.size(); ++i) {
        // The copy keeps the entry alive through its callback, even if the callback makes the
        // vector reallocate.
        std::shared_ptr<UpdateEntry> entry = _updates[i];
        if (entry->removed || entry->bornFrame == _frame || _pausedTargets.count(entry->target)) {
            continue;
        }
        entry->callback(dt);
    }

    for (size_t i = 0; i < _timers.size(); ++i) {
        std::shared_ptr<Timer> timer = _timers[i];
        // Checked as each timer's turn comes, so an unschedule or pause by an earlier callback
        // takes effect in the same pass. Paused time is not added to `elapsed`.
        if (timer->removed || timer->bornFrame == _frame || _pausedTargets.count(timer->target)) {
            continue;
        }
        timer->elapsed += dt;
        const double due = timer->useDelay ? timer->delay : timer->interval;
        if (timer->elapsed + kTimeEpsilon < due) {
            continue;
        }
        const float firedAfter = static_cast<float>(timer->elapsed);
        // Time beyond the delay counts towards the interval: delay 1.0, interval 0.5 and 1.2
        // elapsed leave 0.2, so the next run is due in 0.3. Later runs start again from 0, and a
        // long dt still gives one run per call.
        if (timer->useDelay) {
            timer->elapsed -= timer->delay;
            timer->useDelay = false;
        } else {
            timer->elapsed = 0;
        }
        // `repeat` counts the extra runs: with repeat 2, the third run makes 3 > 2 and is the
        // last.
        ++timer->timesExecuted;
        // Its last run is over before the callback: the key is free again there, so
        // the callback may schedule it anew (a one-shot that re-arms itself).
        if (!timer->forever && timer->timesExecuted > timer->repeat) {
            timer->removed = true;
        }
        timer->callback(firedAfter);
    }

    _updates.erase(std::remove_if(_updates.begin(), _updates.end(),
                                  [](const std::shared_ptr<UpdateEntry>& e) { return e->removed; }),
                   _updates.end());
    _timers.erase(std::remove_if(_timers.begin(), _timers.end(),
                                 [](const std::shared_ptr<Timer>& t) { return t->removed; }),
                  _timers.end());
}

void Scheduler::performFunctionInMainThread(std::function<void()> function)
{
    {
        std::lock_guard<std::mutex> lock(_functionsMutex);
        _functions.push_back(std::move(function));
    }
    _functionPosted.notify_all();
}

// Returns true once something is queued, at once if it already is, and false on timeout. It runs
// nothing itself.
bool Scheduler::waitForFunctionsFromOtherThreads(std::chrono::microseconds timeout)
{
    std::unique_lock<std::mutex> lock(_functionsMutex);
    return _functionPosted.wait_for(lock, timeout, [this] { return !_functions.empty(); });
}

void Scheduler::runFunctionsFromOtherThreads()
{
    std::vector<std::function<void()>> pending;
    {
        std::lock_guard<std::mutex> lock(_functionsMutex);
        // Swapped out so the functions run without the lock: they may post more, which wait for
        // the next call instead of extending this one.
        pending.swap(_functions);
    }
    for (auto& function : pending) {
        function();
    }
}

// Functions that runFunctionsFromOtherThreads() has already taken out still run.
void Scheduler::removeAllFunctionsToBePerformed()
{
    // Destroyed outside the lock: what the functions hold may post again as it goes.
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(_functionsMutex);
        dropped.swap(_functions);
    }
}

} // namespace engine
