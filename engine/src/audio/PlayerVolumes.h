// The volumes the game last gave the simple audio player, kept for the whole
// process: a player made after end() starts with them, so a sound setting ("sound
// off") outlives the player. AudioBackend::reset, a fresh start for tests, puts
// them back to 1. Main thread only.
#pragma once

namespace engine {

struct PlayerVolumes {
    float music = 1.0f;
    float effects = 1.0f;
};

PlayerVolumes& playerVolumes();

} // namespace engine
