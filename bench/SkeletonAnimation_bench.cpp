// One frame of skeleton animation for a stage full of characters: 50 skeletons of
// 30 bones each, every bone keyed in rotation (Bezier curves), translation and
// scale, each node updated as the scheduler does it (advance the tracks, pose the
// bones, recompute the world transforms). Target: under 100 microseconds a frame.
//
// And a scene of 10 full characters (71 bones, 50 slots, 20 weighted meshes of 40
// vertices, two two-bone IK constraints, one path constraint), each mixing between
// two animations, updated and then turned into draw data (world vertices of every
// attachment). Target: under 300 microseconds a frame.
// The frame must not allocate: the allocations counter gives heap allocations per
// frame, counted by the bench program's operator new while a frame runs.
#include "AllocationCounter.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/SkeletonJson.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSkeletons = 50;
constexpr int kBones = 30;
constexpr float kFrame = 1.0f / 60.0f;

std::string number(float f)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
    return text;
}

// A tree of 30 bones (each the child of the one half its index) and two 1 s
// animations keying all of them, so mixes from one to the other blend every bone.
std::string benchSkeleton()
{
    std::string json =
        R"({ "skeleton": { "spine": "3.8.99", "x": -100, "y": 0, "width": 200, "height": 300 }, "bones": [)";
    for (int i = 0; i < kBones; ++i) {
        json += i ? "," : "";
        json += R"({ "name": "b)" + std::to_string(i) + "\"";
        if (i > 0) {
            json += R"(, "parent": "b)" + std::to_string((i - 1) / 2) + "\"";
        }
        json += R"(, "x": 12, "rotation": )" + number(static_cast<float>(i * 7 % 40)) + " }";
    }
    json += R"(], "slots": [)";
    for (int i = 0; i < kBones; ++i) {
        json += (i ? "," : "") + std::string(R"({ "name": "s)") + std::to_string(i) + R"(", "bone": "b)" +
                std::to_string(i) + R"(", "attachment": "a" })";
    }
    json += R"(], "skins": [ { "name": "default", "attachments": {)";
    for (int i = 0; i < kBones; ++i) {
        json += (i ? "," : "") + std::string(R"("s)") + std::to_string(i) +
                R"(": { "a": { "width": 10, "height": 20, "rotation": 15 } })";
    }
    json += "} } ], \"animations\": {";
    for (int a = 0; a < 2; ++a) {
        json += (a ? "," : "") + std::string("\"") + (a ? "run" : "idle") + "\": { \"bones\": {";
        for (int i = 0; i < kBones; ++i) {
            const std::string swing = number(static_cast<float>(10 + i % 5 + a * 20));
            json +=
                (i ? "," : "") + std::string(R"("b)") + std::to_string(i) + R"(": {)" +
                R"("rotate": [ { "angle": 0, "curve": 0.25, "c3": 0.75 }, { "time": 0.25, "angle": )" +
                swing + R"(, "curve": 0.3, "c2": 0.1, "c3": 0.7, "c4": 0.9 }, { "time": 0.5, "angle": 0 },)" +
                R"( { "time": 0.75, "angle": -)" + swing +
                R"(, "curve": 0.25, "c3": 0.75 }, { "time": 1, "angle": 0 } ],)" +
                R"("translate": [ { "x": 0, "y": 0 }, { "time": 0.5, "x": 2, "y": 3 }, { "time": 1, "x": 0, "y": 0 } ],)" +
                R"("scale": [ { "x": 1, "y": 1, "curve": "stepped" }, { "time": 0.5, "x": 1.1, "y": 0.9 }, { "time": 1 } ] })";
        }
        json += "} }";
    }
    json += "} }";
    return json;
}

class Stage {
public:
    Stage()
    {
        data = engine::SkeletonJson::readSkeletonData(benchSkeleton(), nullptr, 1.0f, "bench.json");
        for (int i = 0; data && i < kSkeletons; ++i) {
            engine::SkeletonAnimation* node = engine::SkeletonAnimation::createWithData(data);
            node->retain();
            node->setAnimation(0, "idle", true);
            // Spread the characters over the loop, as a stage's would be.
            node->getCurrent(0)->setTrackTime(static_cast<float>(i) / kSkeletons);
            nodes.push_back(node);
        }
    }
    ~Stage()
    {
        for (engine::SkeletonAnimation* node : nodes) {
            node->release();
        }
    }
    void frame()
    {
        for (engine::SkeletonAnimation* node : nodes) {
            node->update(kFrame);
        }
    }

    std::shared_ptr<engine::SkeletonData> data;
    std::vector<engine::SkeletonAnimation*> nodes;
};

// Any stage with a frame(): the allocations of each measured frame are counted.
template <typename Frames> void runFrames(benchmark::State& state, Frames& stage)
{
    size_t counted = 0;
    for (auto _ : state) {
        bench::startCountingAllocations();
        stage.frame();
        counted += bench::stopCountingAllocations();
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kAvgIterations);
}

void BM_FiftySkeletonsOneFrame(benchmark::State& state)
{
    Stage stage;
    if (stage.nodes.size() != kSkeletons) {
        state.SkipWithError("the bench skeleton did not load");
        return;
    }
    runFrames(state, stage);
}
BENCHMARK(BM_FiftySkeletonsOneFrame)->Unit(benchmark::kMicrosecond);

// The same while every skeleton mixes from one animation into another (the mix
// never ends: it is restarted whenever it would).
void BM_FiftySkeletonsOneFrameWhileMixing(benchmark::State& state)
{
    Stage stage;
    if (stage.nodes.size() != kSkeletons) {
        state.SkipWithError("the bench skeleton did not load");
        return;
    }
    for (engine::SkeletonAnimation* node : stage.nodes) {
        node->setMix("idle", "run", 1e9f);
        node->update(kFrame);
        node->setAnimation(0, "run", true);
    }
    runFrames(state, stage);
}
BENCHMARK(BM_FiftySkeletonsOneFrameWhileMixing)->Unit(benchmark::kMicrosecond);

// --- full characters ---------------------------------------------------------------

constexpr int kCharacters = 10;
constexpr int kCharacterBones = 71;
constexpr int kCharacterSlots = 50;
constexpr int kMeshes = 20;
constexpr int kMeshVertices = 40;

// Bone i hangs from bone (i - 1) / 2; slot i shows bone i's attachment: the first 20
// weighted meshes (a ring of 40 vertices, each half on the bone and half on its
// parent), the rest regions; slot 50 the path. IK chains b3-b7 and b4-b9 reach for
// b60 and b61; b20-b41 follow the path.
std::string characterSkeleton()
{
    std::string json = R"({ "skeleton": { "spine": "4.1.20" }, "bones": [)";
    for (int i = 0; i < kCharacterBones; ++i) {
        json += i ? "," : "";
        json += R"({ "name": "b)" + std::to_string(i) + "\"";
        if (i > 0) {
            json += R"(, "parent": "b)" + std::to_string((i - 1) / 2) + "\"";
        }
        json += R"(, "x": 12, "length": 12, "rotation": )" + number(static_cast<float>(i * 7 % 40)) + " }";
    }
    json += R"(], "slots": [)";
    for (int i = 0; i < kCharacterSlots; ++i) {
        json += (i ? "," : "") + std::string(R"({ "name": "s)") + std::to_string(i) + R"(", "bone": "b)" +
                std::to_string(i) + R"(", "attachment": "a" })";
    }
    json += R"(, { "name": "track", "bone": "b0", "attachment": "p" }],)";
    json += R"("ik": [ { "name": "ik1", "order": 0, "bones": [ "b3", "b7" ], "target": "b60" },
                       { "name": "ik2", "order": 1, "bones": [ "b4", "b9" ], "target": "b61", "bendPositive": false } ],
               "path": [ { "name": "p", "order": 2, "bones": [ "b20", "b41" ], "target": "track", "position": 0.2 } ],)";
    json += R"("skins": [ { "name": "default", "attachments": {)";
    for (int i = 0; i < kCharacterSlots; ++i) {
        json += (i ? "," : "") + std::string(R"("s)") + std::to_string(i) + R"(": { "a": )";
        if (i > kMeshes || i == 0) {
            json += R"({ "width": 10, "height": 20, "rotation": 15 } })";
            continue;
        }
        std::string uvs, vertices, triangles;
        const int parent = (i - 1) / 2;
        for (int v = 0; v < kMeshVertices; ++v) {
            const float angle = 6.2831853f * static_cast<float>(v) / kMeshVertices;
            uvs += (v ? "," : "") + number(0.5f + 0.5f * std::cos(angle)) + "," +
                   number(0.5f + 0.5f * std::sin(angle));
            const std::string x = number(10.0f * std::cos(angle)), y = number(10.0f * std::sin(angle));
            vertices += (v ? ",2," : "2,") + std::to_string(i) + "," + x + "," + y + ",0.5," +
                        std::to_string(parent) + "," + x + "," + y + ",0.5";
            if (v >= 2) {
                triangles +=
                    (v > 2 ? "," : "") + std::string("0,") + std::to_string(v - 1) + "," + std::to_string(v);
            }
        }
        json += R"({ "type": "mesh", "uvs": [)" + uvs + R"(], "triangles": [)" + triangles +
                R"(], "hull": 40, "vertices": [)" + vertices + "] } }";
    }
    json += R"(, "track": { "p": { "type": "path", "lengths": [ 100, 200 ], "vertexCount": 9,
        "vertices": [ -30, 0, 0, 0, 30, 10, 70, 10, 100, 0, 130, -10, 170, -10, 200, 0, 230, 10 ] } })";
    json += "} } ], \"animations\": {";
    for (int a = 0; a < 2; ++a) {
        json += (a ? "," : "") + std::string("\"") + (a ? "run" : "idle") + "\": { \"bones\": {";
        for (int i = 0; i < kCharacterBones; ++i) {
            const std::string swing = number(static_cast<float>(10 + i % 5 + a * 20));
            json +=
                (i ? "," : "") + std::string(R"("b)") + std::to_string(i) + R"(": {)" +
                R"("rotate": [ { "value": 0, "curve": [ 0.1, 0, 0.2, )" + swing +
                R"( ] }, { "time": 0.25, "value": )" + swing +
                R"( }, { "time": 0.5, "value": 0 }, { "time": 0.75, "value": -)" + swing +
                R"( }, { "time": 1, "value": 0 } ],)" +
                R"("translate": [ { "x": 0, "y": 0 }, { "time": 0.5, "x": 2, "y": 3 }, { "time": 1, "x": 0, "y": 0 } ] })";
        }
        json += "} }";
    }
    json += "} }";
    return json;
}

class Characters {
public:
    Characters()
    {
        auto atlas = engine::Atlas::createFromString("page.png\nsize: 256, 256\na\nbounds: 0, 0, 64, 64\n",
                                                     "bench.atlas");
        data = engine::SkeletonJson::readSkeletonData(characterSkeleton(), atlas, 1.0f, "character.json");
        for (int i = 0; data && i < kCharacters; ++i) {
            engine::SkeletonAnimation* node = engine::SkeletonAnimation::createWithData(data);
            node->retain();
            node->setMix("idle", "run", 1e9f);
            node->setAnimation(0, "idle", true);
            node->getCurrent(0)->setTrackTime(static_cast<float>(i) / kCharacters);
            node->update(kFrame);
            node->setAnimation(0, "run", true);
            nodes.push_back(node);
        }
    }
    ~Characters()
    {
        for (engine::SkeletonAnimation* node : nodes) {
            node->release();
        }
    }
    void frame()
    {
        for (engine::SkeletonAnimation* node : nodes) {
            node->update(kFrame);
            benchmark::DoNotOptimize(node->getDrawData().getVertexCount());
        }
    }

    std::shared_ptr<engine::SkeletonData> data;
    std::vector<engine::SkeletonAnimation*> nodes;
};

void BM_TenCharactersOneFrameWhileMixing(benchmark::State& state)
{
    Characters characters;
    if (characters.nodes.size() != kCharacters || characters.data->skins.empty() ||
        characters.data->ikConstraints.size() != 2 || characters.data->pathConstraints.size() != 1) {
        state.SkipWithError("the character skeleton did not load whole");
        return;
    }
    // A first frame grows the draw data's buffers to the pose.
    characters.frame();
    runFrames(state, characters);
    state.counters["vertices"] = static_cast<double>(characters.nodes[0]->getDrawData().getVertexCount());
}
BENCHMARK(BM_TenCharactersOneFrameWhileMixing)->Unit(benchmark::kMicrosecond);

} // namespace
