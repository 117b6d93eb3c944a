// Plays a skeleton's animations on numbered tracks. Each track has a current entry
// and a queue of entries that follow it; higher tracks are applied over lower ones.
// Setting an animation replaces a track's current entry, mixing from the old one
// over the mix time set for that pair (0 by default); while it mixes out the old
// entry keeps playing underneath, and the properties only it keyed return to what
// lies under it (the setup pose on track 0). A queued entry starts when its
// predecessor's track time reaches its delay: a positive delay counts from the
// predecessor's start, one of 0 or less from its end (its next loop end when it
// loops) minus the mix time, so that the mix is complete just as the predecessor ends.
//
// Listeners (per entry, and for all entries of the state) hear an entry start, end
// (replaced after its mix, cleared, or its track cleared) and complete: a looping
// entry completes every time its track time passes a multiple of the animation's
// length, so its loop count is the integer part of track time over animation end;
// a non-looping one completes once when its track time reaches the end. A looping
// entry of zero length has no loops to count: it completes once, on its first
// update, like a non-looping one. An entry that is replaced while nothing mixes
// (mix time 0) ends at the next apply without playing on or completing.
//
// Event keys fire once each time the entry's animation time passes them (a key at
// the very start fires on the first apply), also when one frame steps over several
// keys or wraps a loop; entries mixing out fire none. Event listeners hear the
// entry and the key's values (int, float, string, audio path, volume, balance).
// Listeners
// run after the frame's update or apply, or at once for changes made outside a
// frame; they may set, queue and clear animations. An entry is valid until its end
// listeners have run; it is then recycled for a later entry.
//
// Owned by its node, over shared SkeletonData. update and apply allocate nothing
// (entries are pooled). Main thread only.
#pragma once

#include "engine/skeleton/SkeletonData.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Skeleton;
class TrackEntry;

using TrackEntryListener = std::function<void(TrackEntry* entry)>;
// Hears an event key the entry's animation passed; `event` lives in the skeleton data.
using TrackEventListener = std::function<void(TrackEntry* entry, const SkeletonEvent& event)>;

// A listener that may replace or clear itself while it runs.
class TrackEntryListenerSlot {
public:
    void set(TrackEntryListener listener)
    {
        _listener = std::move(listener);
        ++_edits;
    }
    explicit operator bool() const { return static_cast<bool>(_listener); }
    void call(TrackEntry* entry);

private:
    TrackEntryListener _listener;
    uint32_t _edits = 0;
};

class TrackEntry {
public:
    const SkeletalAnimation* getAnimation() const { return _animation; }
    const std::string& getAnimationName() const { return _animation->getName(); }
    int getTrackIndex() const { return _trackIndex; }
    bool getLoop() const { return _loop; }
    void setLoop(bool loop) { _loop = loop; }
    // Seconds played so far, the time scales applied; the delay is not counted.
    float getTrackTime() const { return _trackTime; }
    void setTrackTime(float seconds) { _trackTime = seconds; }
    // The part of the animation played: 0 to its duration unless changed.
    float getAnimationStart() const { return _animationStart; }
    void setAnimationStart(float seconds) { _animationStart = seconds; }
    float getAnimationEnd() const { return _animationEnd; }
    void setAnimationEnd(float seconds) { _animationEnd = seconds; }
    // The animation time shown now: the track time wrapped (looping) or held at the end.
    float getAnimationTime() const;
    // Before it starts: for a queued entry, the predecessor's track time at which it
    // starts; for a current one, seconds still to wait.
    float getDelay() const { return _delay; }
    void setDelay(float seconds) { _delay = seconds; }
    float getTimeScale() const { return _timeScale; }
    void setTimeScale(float timeScale) { _timeScale = timeScale; }
    float getMixDuration() const { return _mixDuration; }
    void setMixDuration(float seconds) { _mixDuration = seconds; }
    float getMixTime() const { return _mixTime; }
    TrackEntry* getNext() const { return _next; }
    TrackEntry* getMixingFrom() const { return _mixingFrom; }
    // True once the track time has reached the animation's end.
    bool isComplete() const { return _trackTime >= _animationEnd - _animationStart; }

    void setStartListener(TrackEntryListener listener) { _onStart.set(std::move(listener)); }
    void setEndListener(TrackEntryListener listener) { _onEnd.set(std::move(listener)); }
    void setCompleteListener(TrackEntryListener listener) { _onComplete.set(std::move(listener)); }
    void setEventListener(TrackEventListener listener) { _onEvent = std::move(listener); }

private:
    friend class AnimationState;
    TrackEntry() = default;

    const SkeletalAnimation* _animation = nullptr; // not owned: in the skeleton data
    int _trackIndex = 0;
    bool _loop = false;
    bool _applied = false;
    bool _completedOnce = false;
    bool _retired = false; // waiting to go back to the pool
    float _trackTime = 0.0f;
    float _animationStart = 0.0f;
    float _animationEnd = 0.0f;
    float _delay = 0.0f;
    float _timeScale = 1.0f;
    float _mixDuration = 0.0f;
    float _mixTime = 0.0f;
    uint64_t _updatedAt = 0;
    TrackEntry* _next = nullptr;       // queued after this one; owned by the state's pool
    TrackEntry* _mixingFrom = nullptr; // mixing out under this one; owned by the state's pool
    TrackEntryListenerSlot _onStart;
    TrackEntryListenerSlot _onEnd;
    TrackEntryListenerSlot _onComplete;
    TrackEventListener _onEvent;
    // The animation time events were fired up to; below 0 before the first apply.
    float _eventTime = -1.0f;
    float _eventTrackTime = 0.0f;
};

class AnimationState {
public:
    static constexpr int kMaxTracks = 64;

    explicit AnimationState(std::shared_ptr<const SkeletonData> data);
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    // Mix time from one animation to another; false (and nothing set) when a name is unknown.
    bool setMix(const std::string& fromName, const std::string& toName, float duration);
    void setMix(const SkeletalAnimation* from, const SkeletalAnimation* to, float duration);
    float getMix(const SkeletalAnimation* from, const SkeletalAnimation* to) const;
    // Used for pairs without a mix time of their own.
    void setDefaultMix(float duration) { _defaultMix = duration; }
    float getDefaultMix() const { return _defaultMix; }

    // Replaces the track's current entry (and drops its queue). An unknown name logs,
    // is reported as a missing animation and leaves the track as it was: null.
    TrackEntry* setAnimation(int trackIndex, const std::string& name, bool loop);
    TrackEntry* setAnimation(int trackIndex, const SkeletalAnimation* animation, bool loop);
    // Queues after the track's last entry, or starts at once (after `delay`) on an empty track.
    TrackEntry* addAnimation(int trackIndex, const std::string& name, bool loop, float delay);
    TrackEntry* addAnimation(int trackIndex, const SkeletalAnimation* animation, bool loop, float delay);
    // Ends the track's entries; the pose stays as it is.
    void clearTrack(int trackIndex);
    void clearTracks();
    // The track's current entry, or null.
    TrackEntry* getCurrent(int trackIndex) const;
    int getTrackCount() const { return static_cast<int>(_tracks.size()); }

    // Advances every track by `delta` seconds (times the time scales).
    void update(float delta);
    // Poses the skeleton from every track; world transforms are left to the caller.
    void apply(Skeleton& skeleton);

    void setTimeScale(float timeScale) { _timeScale = timeScale; }
    float getTimeScale() const { return _timeScale; }

    // Listeners for every entry, called after the entry's own.
    void setStartListener(TrackEntryListener listener) { _onStart.set(std::move(listener)); }
    void setEndListener(TrackEntryListener listener) { _onEnd.set(std::move(listener)); }
    void setCompleteListener(TrackEntryListener listener) { _onComplete.set(std::move(listener)); }
    void setEventListener(TrackEventListener listener) { _onEvent = std::move(listener); }

private:
    enum class EventType { Start, End, Complete, Event };
    struct Event {
        EventType type;
        TrackEntry* entry;
        const SkeletonEvent* event;
    };
    // Queues the event keys the entry passed since its last apply, and applies the
    // physics resets keyed there.
    void passKeys(Skeleton& skeleton, TrackEntry* entry);

    const SkeletalAnimation* findAnimation(const std::string& name) const;
    bool checkTrack(int trackIndex) const;
    TrackEntry* newEntry(int trackIndex, const SkeletalAnimation* animation, bool loop,
                         const TrackEntry* predecessor);
    void begin(int trackIndex, TrackEntry* entry, TrackEntry* from);
    void advance(TrackEntry* entry, float delta);
    void applyEntry(Skeleton& skeleton, TrackEntry* entry, uint32_t frameStart, uint32_t trackStart,
                    bool mixingIn, bool blend);
    void endMixes();
    void endChain(TrackEntry* entry);
    void discardQueue(TrackEntry* entry);
    void retire(TrackEntry* entry);
    void queue(EventType type, TrackEntry* entry, const SkeletonEvent* event = nullptr)
    {
        _events.push_back(Event{type, entry, event});
    }
    void drain();

    std::shared_ptr<const SkeletonData> _data;
    std::vector<TrackEntry*> _tracks;
    std::map<std::pair<const SkeletalAnimation*, const SkeletalAnimation*>, float> _mixes;
    float _defaultMix = 0.0f;
    float _timeScale = 1.0f;
    uint64_t _updateCount = 0;

    std::vector<std::unique_ptr<TrackEntry>> _pool; // every entry ever made
    std::vector<TrackEntry*> _free;
    std::vector<TrackEntry*> _finished; // back to _free once the events naming them have run
    std::vector<Event> _events;
    bool _draining = false;

    TrackEntryListenerSlot _onStart;
    TrackEntryListenerSlot _onEnd;
    TrackEntryListenerSlot _onComplete;
    TrackEventListener _onEvent;
};

} // namespace engine
