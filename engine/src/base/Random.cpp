/*
 * Supplies seeds for random numbers: the current time in whole seconds, or a fixed value while one
 * is set, so that runs can be repeated.
 */
#include "engine/base/Random.h"

#include <ctime>
#include <optional>

namespace engine {
namespace {

std::optional<unsigned int>& fixedSeed()
{
    static std::optional<unsigned int> seed;
    return seed;
}

} // namespace

unsigned int randomSeed()
{
    if (fixedSeed()) {
        return *fixedSeed();
    }
    return static_cast<unsigned int>(std::time(nullptr));
}

void setFixedRandomSeed(unsigned int seed)
{
    fixedSeed() = seed;
}

void clearFixedRandomSeed()
{
    fixedSeed().reset();
}

} // namespace engine
