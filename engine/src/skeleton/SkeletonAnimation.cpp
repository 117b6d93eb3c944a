#include "engine/skeleton/SkeletonAnimation.h"

#include "engine/base/Log.h"
#include "engine/skeleton/SkeletonDataCache.h"

namespace engine {

SkeletonAnimation::SkeletonAnimation() = default;

SkeletonAnimation::~SkeletonAnimation() = default;

SkeletonAnimation* SkeletonAnimation::createWithJsonFile(const std::string& jsonFile,
                                                         const std::string& atlasFile, float scale)
{
    return createAutoreleasedWith<SkeletonAnimation>(
        [&](SkeletonAnimation* node) { return node->initWithJsonFile(jsonFile, atlasFile, scale); });
}

SkeletonAnimation* SkeletonAnimation::createWithData(std::shared_ptr<const SkeletonData> data)
{
    return createAutoreleasedWith<SkeletonAnimation>(
        [&](SkeletonAnimation* node) { return node->initWithData(std::move(data)); });
}

SkeletonAnimation* SkeletonAnimation::createStandIn(const std::string& jsonFile)
{
    auto data = std::make_shared<SkeletonData>();
    data->name = jsonFile;
    SkeletonAnimation* node = createAutoreleasedWith<SkeletonAnimation>([&](SkeletonAnimation* standIn) {
        standIn->_standIn = true;
        return standIn->initWithData(data);
    });
    log("SkeletonAnimation: '%s' could not be loaded; an empty node stands in, its animations done at once",
        jsonFile.c_str());
    return node;
}

// Makes one animation of zero length per name on first use and returns the same one afterwards.
// The map owns it, as the animation state is handed a plain pointer.
const SkeletalAnimation* SkeletonAnimation::standInAnimation(const std::string& name)
{
    std::unique_ptr<SkeletalAnimation>& animation = _standInAnimations[name];
    if (!animation) {
        animation = std::make_unique<SkeletalAnimation>(
            name, 0.0f, std::vector<std::unique_ptr<SkeletonTimeline>>(), _skeleton->getData());
    }
    return animation.get();
}

bool SkeletonAnimation::initWithJsonFile(const std::string& jsonFile, const std::string& atlasFile,
                                         float scale)
{
    return initWithData(SkeletonDataCache::getInstance()->getSkeletonData(jsonFile, atlasFile, scale));
}

// Null data makes this fail, and with it the create functions. The skeleton and the state share
// the same data, so the animations found by the state fit the bones and slots of the skeleton.
bool SkeletonAnimation::initWithData(std::shared_ptr<const SkeletonData> data)
{
    if (!data || !Node::init()) {
        return false;
    }
    _skeleton = std::make_unique<Skeleton>(data);
    _state = std::make_unique<AnimationState>(std::move(data));
    const SkeletonData& d = _skeleton->getData();
    // Bounds stated by the data win. Otherwise they are measured from the setup pose, which the
    // skeleton's constructor has already brought into world space.
    if (d.hasBounds) {
        _setupBounds = Rect(d.x, d.y, d.width, d.height);
    } else {
        _setupBounds = _skeleton->computeBounds();
        // Both sides must be empty for the measurement to be discarded, so a flat shape with just
        // a width or a height keeps its own bounds.
        if (_setupBounds.size.width <= 0.0f && _setupBounds.size.height <= 0.0f) {
            _setupBounds = Rect(d.x, d.y, d.width, d.height);
        }
    }
    scheduleUpdate();
    return true;
}

TrackEntry* SkeletonAnimation::setAnimation(int trackIndex, const std::string& name, bool loop)
{
    // A stand-in has none of the file's names: each is one of no length, so it completes
    // on the next update, looping or not.
    if (_standIn) {
        return _state->setAnimation(trackIndex, standInAnimation(name), loop);
    }
    return _state->setAnimation(trackIndex, name, loop);
}

TrackEntry* SkeletonAnimation::addAnimation(int trackIndex, const std::string& name, bool loop, float delay)
{
    if (_standIn) {
        return _state->addAnimation(trackIndex, standInAnimation(name), loop, delay);
    }
    return _state->addAnimation(trackIndex, name, loop, delay);
}

bool SkeletonAnimation::setMix(const std::string& fromAnimation, const std::string& toAnimation,
                               float duration)
{
    if (_standIn) {
        return true; // nothing shows, so there is nothing to blend
    }
    return _state->setMix(fromAnimation, toAnimation, duration);
}

TrackEntry* SkeletonAnimation::getCurrent(int trackIndex) const
{
    return _state->getCurrent(trackIndex);
}

void SkeletonAnimation::clearTrack(int trackIndex)
{
    _state->clearTrack(trackIndex);
}

void SkeletonAnimation::clearTracks()
{
    _state->clearTracks();
}

void SkeletonAnimation::setTimeScale(float timeScale)
{
    _state->setTimeScale(timeScale);
}

float SkeletonAnimation::getTimeScale() const
{
    return _state->getTimeScale();
}

const SkeletalAnimation* SkeletonAnimation::findAnimation(const std::string& name) const
{
    return _skeleton->getData().findAnimation(name);
}

// World transforms are recomputed at once, so that anything read before the next update already
// agrees with the new pose.
void SkeletonAnimation::setToSetupPose()
{
    _skeleton->setToSetupPose();
    _skeleton->updateWorldTransform();
}

void SkeletonAnimation::setBonesToSetupPose()
{
    _skeleton->setBonesToSetupPose();
    _skeleton->updateWorldTransform();
}

// Slots carry attachments, colours and draw order, none of which moves a bone, so no world
// transforms are recomputed.
void SkeletonAnimation::setSlotsToSetupPose()
{
    _skeleton->setSlotsToSetupPose();
}

bool SkeletonAnimation::setSkin(const std::string& skinName)
{
    if (_standIn) {
        return false; // said once at creation
    }
    if (!_skeleton->setSkin(skinName)) {
        log("SkeletonAnimation: '%s' has no skin '%s'", _skeleton->getData().name.c_str(), skinName.c_str());
        return false;
    }
    return true;
}

bool SkeletonAnimation::setAttachment(const std::string& slotName, const std::string& attachmentName)
{
    // Refused without a log line, like setSkin, because the failed load was reported when the node
    // was made.
    if (_standIn) {
        return false;
    }
    if (!_skeleton->setAttachment(slotName, attachmentName)) {
        log("SkeletonAnimation: '%s' has no attachment '%s' in slot '%s'", _skeleton->getData().name.c_str(),
            attachmentName.c_str(), slotName.c_str());
        return false;
    }
    return true;
}

void SkeletonAnimation::updateWorldTransform()
{
    _skeleton->updateWorldTransform();
}

void SkeletonAnimation::setStartListener(const TrackEntryListener& listener)
{
    _state->setStartListener(listener);
}

void SkeletonAnimation::setEndListener(const TrackEntryListener& listener)
{
    _state->setEndListener(listener);
}

void SkeletonAnimation::setCompleteListener(const TrackEntryListener& listener)
{
    _state->setCompleteListener(listener);
}

// A null entry is ignored here and in the similar setters below, so the result of setAnimation can
// be passed on without a check.
void SkeletonAnimation::setTrackStartListener(TrackEntry* entry, const TrackEntryListener& listener)
{
    if (entry) {
        entry->setStartListener(listener);
    }
}

void SkeletonAnimation::setTrackEndListener(TrackEntry* entry, const TrackEntryListener& listener)
{
    if (entry) {
        entry->setEndListener(listener);
    }
}

void SkeletonAnimation::setTrackCompleteListener(TrackEntry* entry, const TrackEntryListener& listener)
{
    if (entry) {
        entry->setCompleteListener(listener);
    }
}

// The bounds of the current pose in the parent's space. If the pose has no vertices to draw, the
// setup bounds are used, so the node keeps a usable box while its slots are empty.
Rect SkeletonAnimation::getBoundingBox() const
{
    // The call to getDrawData comes first because it rebuilds _drawData, whose bounds are then
    // read.
    const Rect& posed = getDrawData().getVertexCount() > 0 ? _drawData.getBounds() : _setupBounds;
    return getNodeToParentTransform().applyToRect(posed);
}

// Rebuilds on each call and returns the node's own buffer, so a later call, including one made by
// getBoundingBox, overwrites what an earlier reference shows.
const SkeletonDrawData& SkeletonAnimation::getDrawData() const
{
    _drawData.build(*_skeleton);
    return _drawData;
}

void SkeletonAnimation::setEventListener(const TrackEventListener& listener)
{
    _state->setEventListener(listener);
}

void SkeletonAnimation::setTrackEventListener(TrackEntry* entry, const TrackEventListener& listener)
{
    if (entry) {
        entry->setEventListener(listener);
    }
}

void SkeletonAnimation::update(float dt)
{
    // A listener may remove this node from its parent; it must outlive this frame's work.
    retain();
    // Applying the tracks writes local bone values, so world transforms come last; computed any
    // earlier, they would show the previous frame's pose.
    _skeleton->update(dt);
    _state->update(dt);
    _state->apply(*_skeleton);
    _skeleton->updateWorldTransform();
    // This may destroy the node if a listener dropped the last other reference, so nothing after
    // it may touch a member.
    release();
}

void SkeletonAnimation::onEnter()
{
    Node::onEnter();
    // Cleanup on removal unschedules the update; a node added again needs it back.
    scheduleUpdate();
}

} // namespace engine
