// Where the sketch scene leads: the habit scene. A build that has the habit scene
// links to it; one without it (the mini-games built on their own) gets a black
// scene instead, and says so in the debug log, so the story visibly stops there
// rather than failing. The design resolution is left as the sketch scene set it.
#pragma once

namespace engine {
class Scene;
}

class HabitSceneLink {
public:
    static engine::Scene* createScene();
    // True when this build has the habit scene.
    static bool hasHabitScene();
};
