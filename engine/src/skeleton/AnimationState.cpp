/*
 * Plays skeletal animations on numbered tracks and crossfades from one to the next. Setting or
 * adding an animation makes a TrackEntry that takes the track or waits in the linked queue behind
 * it; a replaced entry hangs beneath its successor while it mixes out. Call update to move time on
 * and start queued entries, then apply to pose the skeleton, collect passed event keys and drop
 * finished mixes. Notifications are queued during this work and delivered by drain, which then
 * recycles ended entries, so a kept entry pointer goes stale once its entry has ended or been
 * discarded.
 */
#include "engine/skeleton/AnimationState.h"

#include "engine/base/Log.h"
#include "engine/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Entries mixing out under one another: deeper ones are ended, so a burst of
// changes cannot pile up work.
constexpr int kMaxMixDepth = 4;

float mixAlpha(const TrackEntry* entry)
{
    return entry->getMixDuration() > 0.0f ? std::min(1.0f, entry->getMixTime() / entry->getMixDuration())
                                          : 1.0f;
}

} // namespace

void TrackEntryListenerSlot::call(TrackEntry* entry)
{
    if (!_listener) {
        return;
    }
    // Moved out for the call, so that setting the slot meanwhile destroys nothing that runs.
    const uint32_t edits = _edits;
    TrackEntryListener running = std::move(_listener);
    _listener = nullptr;
    running(entry);
    // While the listener runs its slot is empty, so a nested call does nothing. An unchanged edit
    // count puts the listener back; otherwise the slot keeps what was set meanwhile and the old
    // listener dies on return.
    if (_edits == edits) {
        _listener = std::move(running);
    }
}

float TrackEntry::getAnimationTime() const
{
    // Track time keeps growing and is folded into the clip here: for a clip from 0 to 2, track
    // time 5 gives 1 when looping and holds at 2 when not. A zero-length loop must bypass fmod,
    // which would yield NaN.
    const float duration = _animationEnd - _animationStart;
    if (_loop && duration > 0.0f) {
        return _animationStart + std::fmod(_trackTime, duration);
    }
    return std::min(_animationStart + _trackTime, _animationEnd);
}

AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data) : _data(std::move(data))
{
    _events.reserve(16);
    _finished.reserve(16);
}

AnimationState::~AnimationState() = default;

bool AnimationState::setMix(const std::string& fromName, const std::string& toName, float duration)
{
    const SkeletalAnimation* from = findAnimation(fromName);
    const SkeletalAnimation* to = findAnimation(toName);
    if (!from || !to) {
        return false;
    }
    setMix(from, to, duration);
    return true;
}

void AnimationState::setMix(const SkeletalAnimation* from, const SkeletalAnimation* to, float duration)
{
    // A negative duration is stored as 0, and a later call for the same pair replaces the earlier
    // value.
    _mixes[{from, to}] = std::max(duration, 0.0f);
}

float AnimationState::getMix(const SkeletalAnimation* from, const SkeletalAnimation* to) const
{
    auto it = _mixes.find({from, to});
    return it == _mixes.end() ? _defaultMix : it->second;
}

const SkeletalAnimation* AnimationState::findAnimation(const std::string& name) const
{
    const SkeletalAnimation* animation = _data->findAnimation(name);
    if (!animation) {
        log("AnimationState: '%s' has no animation '%s'", _data->name.c_str(), name.c_str());
        reportMissingAsset("animation", name);
    }
    return animation;
}

bool AnimationState::checkTrack(int trackIndex) const
{
    if (trackIndex < 0 || trackIndex >= kMaxTracks) {
        log("AnimationState: '%s': no track %d", _data->name.c_str(), trackIndex);
        return false;
    }
    return true;
}

TrackEntry* AnimationState::setAnimation(int trackIndex, const std::string& name, bool loop)
{
    const SkeletalAnimation* animation = findAnimation(name);
    return animation ? setAnimation(trackIndex, animation, loop) : nullptr;
}

TrackEntry* AnimationState::setAnimation(int trackIndex, const SkeletalAnimation* animation, bool loop)
{
    if (!animation || !checkTrack(trackIndex)) {
        return nullptr;
    }
    if (static_cast<size_t>(trackIndex) >= _tracks.size()) {
        _tracks.resize(static_cast<size_t>(trackIndex) + 1, nullptr);
    }
    TrackEntry* current = _tracks[static_cast<size_t>(trackIndex)];
    if (current) {
        // A new animation cancels everything queued behind the old one; the link is cleared
        // because those entries are about to be recycled.
        discardQueue(current->_next);
        current->_next = nullptr;
        // With A showing, setting B and then C before the next apply ends B and lets C mix from A,
        // using the mix time from A to C. The blend thus starts from what was last posed.
        if (!current->_applied) {
            // Never shown: the new entry takes its place outright.
            _tracks[static_cast<size_t>(trackIndex)] = current->_mixingFrom;
            current->_mixingFrom = nullptr;
            queue(EventType::End, current);
            retire(current);
            current = _tracks[static_cast<size_t>(trackIndex)];
        }
    }
    TrackEntry* entry = newEntry(trackIndex, animation, loop, current);
    begin(trackIndex, entry, current);
    drain();
    return entry;
}

TrackEntry* AnimationState::addAnimation(int trackIndex, const std::string& name, bool loop, float delay)
{
    const SkeletalAnimation* animation = findAnimation(name);
    return animation ? addAnimation(trackIndex, animation, loop, delay) : nullptr;
}

TrackEntry* AnimationState::addAnimation(int trackIndex, const SkeletalAnimation* animation, bool loop,
                                         float delay)
{
    if (!animation || !checkTrack(trackIndex)) {
        return nullptr;
    }
    if (static_cast<size_t>(trackIndex) >= _tracks.size()) {
        _tracks.resize(static_cast<size_t>(trackIndex) + 1, nullptr);
    }
    TrackEntry* last = _tracks[static_cast<size_t>(trackIndex)];
    while (last && last->_next) {
        last = last->_next;
    }
    TrackEntry* entry = newEntry(trackIndex, animation, loop, last);
    // An empty track takes the entry at once and Start fires now, even if a delay remains; update
    // counts that delay down and apply skips the entry until then. It is set before drain so that
    // Start listeners can read it.
    if (!last) {
        begin(trackIndex, entry, nullptr);
        entry->_delay = std::max(delay, 0.0f);
        drain();
        return entry;
    }
    last->_next = entry;
    // A delay of zero or less counts from the predecessor's end, brought forward by the mix time.
    // With a 2 second clip and a 0.25 mix, delay 0 becomes 1.75. If that clip loops and stands at
    // track time 5, its current loop ends at 2 * (1 + 2) = 6, giving 5.75.
    if (delay <= 0.0f) {
        const float duration = last->_animationEnd - last->_animationStart;
        if (duration > 0.0f) {
            delay += last->_loop ? duration * (1.0f + std::floor(last->_trackTime / duration))
                                 : std::max(duration, last->_trackTime);
            delay -= entry->_mixDuration;
        } else {
            delay = last->_trackTime;
        }
    }
    // From here on the delay is a point in the predecessor's track time, which update compares
    // with _trackTime.
    entry->_delay = delay;
    return entry;
}

void AnimationState::clearTrack(int trackIndex)
{
    if (trackIndex < 0 || static_cast<size_t>(trackIndex) >= _tracks.size()) {
        return;
    }
    TrackEntry* current = _tracks[static_cast<size_t>(trackIndex)];
    if (!current) {
        return;
    }
    _tracks[static_cast<size_t>(trackIndex)] = nullptr;
    discardQueue(current->_next);
    current->_next = nullptr;
    endChain(current);
    drain();
}

void AnimationState::clearTracks()
{
    const bool wasDraining = _draining;
    // If a listener called this, an outer drain is still running: the restored flag makes the
    // drain below return at once, and the outer loop picks up the new events.
    _draining = true; // one round of listeners for all tracks
    for (size_t i = 0; i < _tracks.size(); ++i) {
        clearTrack(static_cast<int>(i));
    }
    _draining = wasDraining;
    drain();
}

TrackEntry* AnimationState::getCurrent(int trackIndex) const
{
    if (trackIndex < 0 || static_cast<size_t>(trackIndex) >= _tracks.size()) {
        return nullptr;
    }
    return _tracks[static_cast<size_t>(trackIndex)];
}

TrackEntry* AnimationState::newEntry(int trackIndex, const SkeletalAnimation* animation, bool loop,
                                     const TrackEntry* predecessor)
{
    TrackEntry* entry;
    // The pool holds entries by unique_ptr, so their addresses survive its growth. A reused entry
    // was reset by drain, so only the fields that differ from a fresh one need setting.
    if (_free.empty()) {
        _pool.push_back(std::unique_ptr<TrackEntry>(new TrackEntry()));
        entry = _pool.back().get();
    } else {
        entry = _free.back();
        _free.pop_back();
    }
    entry->_animation = animation;
    entry->_trackIndex = trackIndex;
    entry->_loop = loop;
    entry->_animationEnd = animation->getDuration();
    entry->_mixDuration = predecessor ? getMix(predecessor->_animation, animation) : 0.0f;
    return entry;
}

void AnimationState::begin(int trackIndex, TrackEntry* entry, TrackEntry* from)
{
    _tracks[static_cast<size_t>(trackIndex)] = entry;
    entry->_mixingFrom = from;
    entry->_mixTime = 0.0f;
    int depth = 0;
    // The limit of 4 counts the new entry too: it and three entries mixing out beneath it stay,
    // and whatever lies under the third is ended.
    for (TrackEntry* e = entry; e->_mixingFrom; e = e->_mixingFrom) {
        if (++depth >= kMaxMixDepth) {
            endChain(e->_mixingFrom);
            e->_mixingFrom = nullptr;
            break;
        }
    }
    queue(EventType::Start, entry);
}

void AnimationState::update(float delta)
{
    delta *= _timeScale;
    ++_updateCount;
    for (size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry* current = _tracks[i];
        if (!current) {
            continue;
        }
        float d = delta * current->_timeScale;
        if (current->_delay > 0.0f) {
            current->_delay -= d;
            if (current->_delay > 0.0f) {
                continue;
            }
            // Time beyond the delay is kept: with 0.1 left and a step of 0.25, the entry starts
            // 0.15 in.
            d = -current->_delay;
            current->_delay = 0.0f;
        }
        advance(current, d);
        // Queued entries begin once the predecessor's track time reaches their delay,
        // starting with the time they are late by.
        while (TrackEntry* next = current->_next) {
            if (current->_trackTime < next->_delay) {
                break;
            }
            const float late = current->_trackTime - next->_delay;
            // Lateness is measured in the predecessor's time and converted to the entry's own: 0.4
            // late at speed 2 is 0.2 at speed 1. A stopped predecessor gives no ratio, so the
            // entry starts at 0.
            const float rate = current->_timeScale != 0.0f ? next->_timeScale / current->_timeScale : 0.0f;
            current->_next = nullptr;
            next->_delay = 0.0f;
            begin(static_cast<int>(i), next, current);
            advance(next, late * rate);
            current = next;
        }
        // Entries mixing out keep playing underneath; one replaced without a mix
        // ends at the next apply without playing on (or completing).
        for (TrackEntry* to = current; to->_mixingFrom; to = to->_mixingFrom) {
            TrackEntry* from = to->_mixingFrom;
            if (to->_mixDuration <= 0.0f) {
                break;
            }
            // A predecessor replaced in the loop above has already moved by the full step and must
            // not move twice.
            if (from->_updatedAt != _updateCount) {
                advance(from, delta * from->_timeScale);
            }
        }
    }
    // Listeners may start animations on new tracks and so resize _tracks, which is why they run
    // only after the loop.
    drain();
}

void AnimationState::advance(TrackEntry* entry, float delta)
{
    entry->_updatedAt = _updateCount;
    const float before = entry->_trackTime;
    entry->_trackTime += delta;
    if (entry->_mixingFrom) {
        entry->_mixTime += delta;
    }
    const float duration = entry->_animationEnd - entry->_animationStart;
    bool completed;
    if (!entry->_loop) {
        completed = !entry->_completedOnce && entry->_trackTime >= duration;
        entry->_completedOnce = entry->_completedOnce || completed;
    } else if (duration > 0.0f) {
        // Comparing loop counts catches a step over the boundary: in a 2 second loop, going from
        // 1.5 to 2.5 raises the count from 0 to 1. A step across several loops still queues one
        // Complete.
        completed = std::floor(entry->_trackTime / duration) > std::floor(before / duration);
    } else {
        // Zero length: no loops to count; it completes once, on its first step.
        completed = !entry->_completedOnce && entry->_trackTime > before;
        entry->_completedOnce = entry->_completedOnce || completed;
    }
    if (completed) {
        queue(EventType::Complete, entry);
    }
}

void AnimationState::apply(Skeleton& skeleton)
{
    const uint32_t frameStart = skeleton.beginPose();
    // Without a mix anywhere every track simply sets what it keys.
    bool blend = false;
    for (const TrackEntry* current : _tracks) {
        blend = blend || (current && current->_mixingFrom);
    }
    // Tracks go in index order, so a higher track works on top of what lower ones posed. The stamp
    // peeked before a track starts separates its writes from those of the tracks below.
    for (TrackEntry* current : _tracks) {
        if (current && current->_delay <= 0.0f) {
            applyEntry(skeleton, current, frameStart, skeleton.peekStamp(), true, blend);
        }
    }
    // Mixes end only after posing, so the incoming entry has been applied at full weight before
    // the old one goes.
    endMixes();
    drain();
}

void AnimationState::applyEntry(Skeleton& skeleton, TrackEntry* entry, uint32_t frameStart,
                                uint32_t trackStart, bool mixingIn, bool blend)
{
    float alpha = 1.0f;
    if (entry->_mixingFrom) {
        // The recursion poses the oldest entry first at full weight, then the newer ones over it
        // by their own mix weights.
        applyEntry(skeleton, entry->_mixingFrom, frameStart, trackStart, false, blend);
        alpha = mixAlpha(entry);
    }
    MixContext mix;
    mix.alpha = alpha;
    mix.stamp = skeleton.takeStamp();
    mix.frameStart = frameStart;
    mix.trackStart = trackStart;
    mix.applyDiscrete = mixingIn;
    mix.blend = blend;
    entry->_animation->apply(skeleton, entry->getAnimationTime(), mix);
    entry->_applied = true;
    if (mixingIn) {
        passKeys(skeleton, entry);
    }
    if (!entry->_mixingFrom) {
        return;
    }
    // What only the entries mixing out keyed goes back to what lies under them.
    uint32_t* stamps = skeleton.propertyStamps();
    for (const TrackEntry* from = entry->_mixingFrom; from; from = from->_mixingFrom) {
        for (uint32_t property : from->_animation->getProperties()) {
            // A stamp from trackStart up to this entry's own marks a property last written by an
            // entry beneath it on the same track. Restamping keeps a second entry that shares the
            // property from moving it twice.
            if (stamps[property] >= trackStart && stamps[property] < mix.stamp) {
                skeleton.mixTowardBase(property, alpha);
                stamps[property] = mix.stamp;
            }
        }
    }
}

void AnimationState::passKeys(Skeleton& skeleton, TrackEntry* entry)
{
    const SkeletalAnimation& animation = *entry->_animation;
    const EventTimeline* timeline = animation.getEvents();
    if (!timeline && !animation.hasPhysicsResets()) {
        return;
    }
    const float now = entry->getAnimationTime();
    const float start = entry->_animationStart;
    const float end = entry->_animationEnd;
    const float duration = end - start;
    const float last = entry->_eventTime;
    // A loop wrapped since the last apply when the track time crossed a loop end.
    const bool wrapped =
        entry->_loop && duration > 0.0f && last >= 0.0f &&
        std::floor(entry->_trackTime / duration) > std::floor(entry->_eventTrackTime / duration);
    entry->_eventTime = now;
    entry->_eventTrackTime = entry->_trackTime;
    // Equal clip times can hide a full loop: from track time 0.5 to 2.5 in a 2 second loop both
    // read 0.5, yet all keys were passed.
    if (last >= 0.0f && now == last && !wrapped) {
        return;
    }
    // Keys in (last, now], or from the start at the first apply; across a wrap,
    // (last, end] and then [start, now].
    auto fire = [&](float from, bool fromIncluded, float to) {
        // The resets call takes no inclusive flag, so the bound is lowered slightly to admit a key
        // exactly at the start.
        animation.applyPhysicsResets(skeleton, fromIncluded ? from - 1e-6f : from, to);
        if (!timeline) {
            return;
        }
        for (const SkeletonEvent& e : timeline->getEvents()) {
            const bool after = fromIncluded ? e.time >= from : e.time > from;
            if (after && e.time <= to) {
                queue(EventType::Event, entry, &e);
            }
        }
    };
    if (last < 0.0f) {
        fire(start, true, now);
    } else if (wrapped) {
        // In a 2 second loop, going from track time 1.8 to 2.3 covers (1.8, 2] and then [0, 0.3].
        fire(last, false, end);
        fire(start, true, now);
    } else {
        fire(last, false, now);
    }
}

void AnimationState::endMixes()
{
    for (TrackEntry* current : _tracks) {
        for (TrackEntry* to = current; to && to->_mixingFrom; to = to->_mixingFrom) {
            // Walking from the newest entry down, the first finished mix covers everything beneath
            // it, so the whole rest ends together.
            if (to->_applied && to->_mixTime >= to->_mixDuration) {
                endChain(to->_mixingFrom);
                to->_mixingFrom = nullptr;
                break;
            }
        }
    }
}

void AnimationState::endChain(TrackEntry* entry)
{
    while (entry) {
        TrackEntry* from = entry->_mixingFrom;
        entry->_mixingFrom = nullptr;
        queue(EventType::End, entry);
        retire(entry);
        entry = from;
    }
}

void AnimationState::discardQueue(TrackEntry* entry)
{
    // Queued entries never had a Start event, so they leave without an End event.
    while (entry) {
        TrackEntry* next = entry->_next;
        entry->_next = nullptr;
        retire(entry);
        entry = next;
    }
}

void AnimationState::retire(TrackEntry* entry)
{
    // An entry pushed twice would land in _free twice and be handed out for two animations at
    // once.
    if (!entry->_retired) {
        entry->_retired = true;
        _finished.push_back(entry);
    }
}

void AnimationState::drain()
{
    if (_draining) {
        return;
    }
    _draining = true;
    // Listeners may queue more events; they run in this same round.
    for (size_t i = 0; i < _events.size(); ++i) {
        // Copied, because a listener that queues events may reallocate _events.
        const Event event = _events[i];
        TrackEntry* entry = event.entry;
        switch (event.type) {
        case EventType::Start:
            entry->_onStart.call(entry);
            _onStart.call(entry);
            break;
        case EventType::End:
            entry->_onEnd.call(entry);
            _onEnd.call(entry);
            break;
        case EventType::Complete:
            entry->_onComplete.call(entry);
            _onComplete.call(entry);
            break;
        case EventType::Event:
            if (entry->_onEvent) {
                entry->_onEvent(entry, *event.event);
            }
            if (_onEvent) {
                _onEvent(entry, *event.event);
            }
            break;
        }
    }
    _events.clear();
    // Recycling waits until the last listener has run, because queued events point at ended
    // entries. After the reset a kept pointer shows a blank entry and later perhaps another
    // animation.
    for (TrackEntry* entry : _finished) {
        *entry = TrackEntry();
        _free.push_back(entry);
    }
    _finished.clear();
    _draining = false;
}

} // namespace engine
