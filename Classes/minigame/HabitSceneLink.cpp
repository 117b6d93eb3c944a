/*
 * Chooses the next scene at compile time, by whether the habit header can be found, so both
 * methods give the same answer throughout a build.
 */
#include "minigame/HabitSceneLink.h"

#include "engine/base/Log.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

#if __has_include("habit/GameHabitCharacter.h")
#include "habit/GameHabitCharacter.h"
#define STORY_HAS_HABIT_SCENE 1
#else
// Defined as 0, not left out, because hasHabitScene compares the value.
#define STORY_HAS_HABIT_SCENE 0
#endif

using namespace engine;

engine::Scene* HabitSceneLink::createScene()
{
#if STORY_HAS_HABIT_SCENE
    return GameHabitCharacter::createScene();
#else
    log("HabitSceneLink: this build has no habit scene; a black scene stands in for it");
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B::BLACK));
    return scene;
#endif
}

bool HabitSceneLink::hasHabitScene()
{
    return STORY_HAS_HABIT_SCENE != 0;
}
