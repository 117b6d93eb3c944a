// The two process-wide scene pointers. Neither owns its scene: each is set when its
// scene is created and cleared when that scene is destroyed, so a non-null pointer
// always names a live scene.
#pragma once

class GameScene;
class MainScene;

// The live title scene, or null.
extern MainScene* mainScene;
// The most recently created game scene, or null.
extern GameScene* gameScene_;
