// The skeleton reader on arbitrary atlases and JSON texts: reading must never crash,
// and a skeleton it accepts must pose, play and mix its animations without a fault.
#include "FuzzSupport.h"

#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonJson.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {
// Enough frames to pass keys, loop short animations and finish a mix.
constexpr int kFrames = 8;
constexpr float kStep = 1.0f / 15.0f;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::prepareWritableFolder("fuzz-skeleton");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string atlasText = input.ConsumeRandomLengthString(4096);
    const float scale = input.ConsumeFloatingPointInRange(0.01f, 4.0f);
    const std::string json = input.ConsumeRemainingBytesAsString();

    std::shared_ptr<const engine::Atlas> atlas = engine::Atlas::createFromString(atlasText, "fuzz.atlas");
    std::shared_ptr<engine::SkeletonData> skeletonData =
        engine::SkeletonJson::readSkeletonData(json, atlas, scale, "fuzz.json");
    if (!skeletonData) {
        return 0;
    }
    engine::Skeleton skeleton(skeletonData);
    skeleton.setToSetupPose();
    skeleton.updateWorldTransform();
    engine::AnimationState state(skeletonData);
    state.setDefaultMix(0.1f);
    const auto& animations = skeletonData->animations;
    if (!animations.empty()) {
        state.setAnimation(0, &animations.front(), true);
        state.addAnimation(0, &animations.back(), false, 0.0f);
        state.setAnimation(1, &animations[animations.size() / 2], false);
    }
    for (int frame = 0; frame < kFrames; ++frame) {
        state.update(kStep);
        state.apply(skeleton);
        skeleton.updateWorldTransform();
    }
    skeleton.computeBounds();
    return 0;
}
