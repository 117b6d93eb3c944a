/*
 * Both pointers start null, so they can be tested before any scene exists.
 */
#include "app/ScenePointers.h"

MainScene* mainScene = nullptr;
GameScene* gameScene_ = nullptr;
