#include "app/NativeEntries.h"

#include "app/ScenePointers.h"
#include "front/MainScene.h"

#include "engine/Director.h"

void nativeCppEndVideo()
{
    // The game scene's part of the video's end comes with the game scene itself.
    engine::Director::getInstance()->resume();
}

void nativeOnResumeCallback()
{
    if (mainScene) {
        MainScene::onResume(mainScene, nullptr);
    }
}
