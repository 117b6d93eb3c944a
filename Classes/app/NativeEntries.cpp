#include "app/NativeEntries.h"

#include "app/ScenePointers.h"
#include "front/MainScene.h"
#include "story/GameScene.h"

#include "engine/runtime/Director.h"

void nativeCppEndVideo()
{
    engine::Director::getInstance()->resume();
    // A report with no game scene to start has nothing more to do.
    if (gameScene_) {
        gameScene_->videoEnded = true;
        gameScene_->initOpeningScene(nullptr, GAME_TYPE_DIRECT);
    }
}

void nativeOnResumeCallback()
{
    if (mainScene) {
        MainScene::onResume(mainScene, nullptr);
    }
}
