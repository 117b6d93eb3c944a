// Narration, the sound stop and the intro video of a game scene.
#include "story/GameScene.h"

#include "app/HostBridge.h"
#include "app/Util.h"
#include "story/NarrationQueue.h"

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"

#include <cstdio>

using namespace engine;

namespace {

// The format puts no slash after the folder, so resourceFolder has to end with its own.
const char* const kNarrationFormat = "%snarr_%s%s.mp3";
const char* const kOpeningKind = "op";
const char* const kEndingKind = "ed";

} // namespace

void GameScene::playNarration(const std::string& kind)
{
    // With the sound off the queue is left untouched, including one that is already playing.
    if (!Util::getInstance()->soundOn) {
        return;
    }
    narrIdx = 0;
    narrCnt = 1;
    char path[512];
    // Any kind other than "op" plays the ending file.
    std::snprintf(path, sizeof path, kNarrationFormat, resourceFolder.c_str(),
                  kind == kOpeningKind ? kOpeningKind : kEndingKind, "");
    narrPath[0] = path;
    playEffects(narrPath, 1);
}

// The game type is not used: every type gets the same opening narration.
void GameScene::startNarration(GAME_TYPE)
{
    playNarration(kOpeningKind);
}

void GameScene::endingNarration()
{
    playNarration(kEndingKind);
}

void GameScene::playEffects(const std::string* paths, int count)
{
    // Null paths make fill return 0, and start then sets an empty queue and plays nothing.
    NarrationQueue::start(NarrationQueue::fill(paths, count));
}

void GameScene::playEffectsDelayed(const std::string* paths, int count, float delay)
{
    // The paths are copied now and only the start waits, so the caller's array need not outlive
    // this call. Refilling narrPath during the delay changes what is played.
    const int n = NarrationQueue::fill(paths, count);
    runAction(Sequence::create(DelayTime::create(delay),
                               CallFunc::create([this, n] { playEffects(narrPath, n); })));
}

// Sounds come from two audio engines and the host, so each is told to stop.
void GameScene::stopEffect()
{
    SimpleAudioEngine::getInstance()->stopAllEffects();
    SimpleAudioEngine::end();
    AudioEngine::stopAll();
    HostBridge::get()->stopMusicJni();
}

void GameScene::showVideo()
{
    Util::getInstance();
    SimpleAudioEngine* music = SimpleAudioEngine::getInstance();
    music->stopAllEffects();
    music->stopBackgroundMusic();
    AudioEngine::stopAll();

    HostBridge* host = HostBridge::get();
    // Asked before the director is paused, so the loop keeps running when the host has no video
    // view.
    if (!host->has(HostBridge::Method::makeVideoViewJni)) {
        // No end report can come: play waits for one that never arrives.
        log("GameScene: the host cannot play the intro video");
        return;
    }
    Director::getInstance()->pause();
    host->makeVideoViewJni();
}
