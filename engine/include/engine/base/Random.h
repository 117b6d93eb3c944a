// The one source of the game's random seed. The game seeds the C library's
// generator with it (`srand(engine::randomSeed())`); it is the current time unless a
// fixed seed was set, which tests and `story --seed N` do to replay a run exactly.
#pragma once

namespace engine {

unsigned int randomSeed();
void setFixedRandomSeed(unsigned int seed);
void clearFixedRandomSeed();

} // namespace engine
