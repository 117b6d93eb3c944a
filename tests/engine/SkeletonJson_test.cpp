/*
 * Feeds skeleton JSON of several 3.x and 4.x versions, some inline and some from fixture files, to
 * SkeletonJson and checks the data that comes back. Structure, curve values, scaling and animation
 * durations are compared with expected numbers, and curves with an independent Bezier solver.
 * Broken input comes in two kinds: documents that must be refused with a null result, and
 * documents whose unusable parts must be dropped while the rest loads. The fixture class captures
 * log lines for the whole of each test, so the number and wording of messages are part of what is
 * checked, and a new or reworded message in the loader can fail these tests.
 */
#include "engine/skeleton/SkeletonJson.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/skeleton/Skeleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Ends in a slash because file names are appended to it directly, both in readFixture and in the
// path the missing-file test expects to be reported.
const std::string kFixtures = std::string(STORY_SOURCE_DIR) + "/tests/engine/fixtures/spine/";

// A 3.7 export: skins as an object, "transform" modes, curve arrays, no header x/y.
const char* const kSkeleton37 = R"({
"skeleton": { "hash": "h37", "spine": "3.7.94", "width": 40, "height": 40 },
"bones": [
    { "name": "root" },
    { "name": "hip", "parent": "root", "y": 5, "transform": "noRotationOrReflection", "inheritScale": false },
    { "name": "old", "parent": "hip", "inheritRotation": false }
],
"slots": [
    { "name": "hat", "bone": "hip", "attachment": "hat", "color": "ff8000ff", "blend": "additive" },
    { "name": "box", "bone": "hip" }
],
"skins": {
    "default": {
        "hat": { "hat": { "width": 10, "height": 10 } },
        "box": { "bb": { "type": "boundingbox", "vertexCount": 2, "vertices": [ 0, 0, 1, 1 ] } }
    },
    "red": { "hat": { "hat": { "name": "hat-red", "width": 12, "height": 12 } } }
},
"events": { "ping": { "int": 3, "float": 0.5, "string": "x" } },
"animations": {
    "bob": {
        "bones": { "hip": {
            "rotate": [ { "time": 0, "angle": 0, "curve": [ 0.25, 0, 0.75, 1 ] }, { "time": 1, "angle": 100 } ],
            "scale": [ { "time": 0, "x": 1, "y": 1, "curve": "stepped" }, { "time": 0.5, "x": 2, "y": 3 } ]
        } },
        "events": [ { "time": 1.25, "name": "ping" } ]
    },
    "spin": { "bones": { "hip": { "rotate": [ { "time": 0, "angle": 350 }, { "time": 1, "angle": 10 } ] } } },
    "fade": { "slots": { "hat": { "color": [ { "time": 0, "color": "ffffffff" }, { "time": 2, "color": "ffffff00" } ] } } }
}
})";

// A Bezier from (0, 0) to (1, 1) solved by bisection: the reference the sampled curves must meet.
float referenceBezier(float cx1, float cy1, float cx2, float cy2, float x)
{
    // One coordinate of a cubic Bezier whose end points are 0 and 1: the first term of the usual
    // four is zero and the last reduces to s cubed.
    auto at = [](float p1, float p2, float s) {
        const float u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // The search needs x to grow with s, which holds while both control x values lie between 0 and
    // 1. Sixty halvings go past float precision, so the error left comes from rounding rather than
    // from stopping early.
    float lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const float mid = (lo + hi) / 2;
        (at(cx1, cx2, mid) < x ? lo : hi) = mid;
    }
    // The s found for x is put into the y polynomial, since a Bezier gives y as a function of s,
    // not of x.
    return at(cy1, cy2, (lo + hi) / 2);
}

std::string readFixture(const std::string& name)
{
    return FileUtils::getInstance()->getStringFromFile(kFixtures + name);
}

// Fetches timeline i of an animation as a curve. The reference points into data, so data must
// outlive it. A missing animation is reported with EXPECT because the ASSERT macros return without
// a value and can't be used in a function that returns one.
const CurveTimeline& curveTimeline(const SkeletonData& data, const std::string& animation, size_t i = 0)
{
    const SkeletalAnimation* a = data.findAnimation(animation);
    EXPECT_TRUE(a) << animation;
    // Static so that the reference returned on failure stays valid. Callers can then evaluate it
    // without a null check; the comparison fails rather than the process.
    static const BoneTimeline none(BoneTimeline::Property::Rotate, 0, 0);
    if (!a || i >= a->getTimelines().size()) {
        return none;
    }
    // A timeline of a kind that is not a curve makes the cast yield null, and the caller gets the
    // empty timeline instead.
    const auto* curve = dynamic_cast<const CurveTimeline*>(a->getTimelines()[i].get());
    return curve ? *curve : none;
}

// Collects what the loader logs during a test. The vector starts empty for each test because gtest
// builds a new fixture object per test; a test that loads several documents has to clear it
// between them if it counts lines per document.
class SkeletonJsonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Many inputs here are broken on purpose, so their messages go to the sink alone and don't
        // clutter the test output.
        setLogToStderr(false);
        sink = addLogSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override
    {
        // The sink's lambda holds this fixture's pointer, so it has to be removed before the
        // fixture is destroyed; a later log line would otherwise write to a dead vector. The
        // stderr switch is global too and is put back for other tests.
        removeLogSink(sink);
        setLogToStderr(true);
    }

    // Handle returned by addLogSink, needed to remove the same sink again.
    int sink = 0;
    std::vector<std::string> logLines;
};

// Each animation is picked so that a different kind of timeline holds the latest key. In "bob" the
// bone keys end at 1 and the event sits at 1.25, so a duration taken from bones alone would give
// 1.
TEST_F(SkeletonJsonTest, DurationIsTheLastKeyOverEveryTimelineKind)
{
    auto atlas38 = Atlas::createFromString(readFixture("hero38.atlas"), "hero38.atlas");
    auto data38 = SkeletonJson::readSkeletonData(readFixture("hero38.json"), atlas38, 1, "hero38.json");
    auto data42 = SkeletonJson::readSkeletonData(readFixture("hero42.json"), nullptr, 1, "hero42.json");
    auto data37 = SkeletonJson::readSkeletonData(kSkeleton37, nullptr, 1, "37.json");
    ASSERT_TRUE(data38 && data42 && data37);
    // The table borrows raw pointers from the shared data above, which stays alive to the end of
    // the test.
    const struct {
        const SkeletonData* data;
        const char* animation;
        float duration;
    } cases[] = {
        {data38.get(), "1", 1.0f},    // bone keys
        {data38.get(), "2", 1.5f},    // an event after the slot keys
        {data38.get(), "3", 0.75f},   // draw order after the bone keys
        {data38.get(), "4", 2.0f},    // deform only
        {data38.get(), "5", 1.2f},    // IK constraint only
        {data42.get(), "1", 1.75f},   // physics after deform, colour and bone keys
        {data37.get(), "bob", 1.25f}, // event after bones
        {data37.get(), "fade", 2.0f}, // slot colour
    };
    for (const auto& c : cases) {
        const SkeletalAnimation* animation = c.data->findAnimation(c.animation);
        ASSERT_TRUE(animation) << c.data->name << " " << c.animation;
        EXPECT_FLOAT_EQ(animation->getDuration(), c.duration) << c.data->name << " " << c.animation;
    }
}

TEST_F(SkeletonJsonTest, ReadsTheStructureOfEachVersion)
{
    auto data = SkeletonJson::readSkeletonData(kSkeleton37, nullptr, 1, "37.json");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->majorVersion, 3);
    EXPECT_FALSE(data->hasBounds); // no x and y in this header
    ASSERT_EQ(data->bones.size(), 3u);
    EXPECT_EQ(data->bones[1].parent, 0);
    EXPECT_FLOAT_EQ(data->bones[1].y, 5.0f);
    EXPECT_EQ(data->bones[1].transformMode, TransformMode::NoRotationOrReflection);
    // Bone "old" has no "transform" entry, only "inheritRotation": false, which has to map to the
    // same mode as the named one on "hip".
    EXPECT_EQ(data->bones[2].transformMode, TransformMode::NoRotationOrReflection); // the old flag
    ASSERT_EQ(data->slots.size(), 2u);
    EXPECT_EQ(data->slots[0].blendMode, SlotBlendMode::Additive);
    // The colour is "ff8000ff", so green is hex 80, which is 128 of 255.
    EXPECT_FLOAT_EQ(data->slots[0].color.g, 128.0f / 255);
    EXPECT_EQ(data->slots[1].attachmentName, "");
    ASSERT_EQ(data->skins.size(), 2u);
    ASSERT_GE(data->defaultSkin, 0);
    // Skins are looked up by slot index and attachment name: slot 1 is "box", the second in the
    // slot list.
    const Attachment* bb = data->skins[static_cast<size_t>(data->defaultSkin)].find(1, "bb");
    ASSERT_TRUE(bb);
    EXPECT_EQ(bb->type, AttachmentType::BoundingBox);
    // "vertexCount" is 2 and each vertex is an x and a y, hence four floats.
    EXPECT_EQ(bb->vertices.size(), 4u);
    const Attachment* red = data->skins[static_cast<size_t>(data->findSkin("red"))].find(0, "hat");
    ASSERT_TRUE(red);
    // The attachment is keyed "hat" but carries "name": "hat-red"; with no "path" given, that name
    // becomes the path used to find its picture.
    EXPECT_EQ(red->path, "hat-red");
    ASSERT_EQ(data->events.size(), 1u);
    EXPECT_EQ(data->events[0].intValue, 3);

    auto data38 = SkeletonJson::readSkeletonData(readFixture("hero38.json"), nullptr, 1, "hero38.json");
    ASSERT_TRUE(data38);
    EXPECT_EQ(data38->majorVersion, 3);
    EXPECT_TRUE(data38->hasBounds);
    EXPECT_FLOAT_EQ(data38->x, -50.0f);
    EXPECT_EQ(data38->bones[2].transformMode, TransformMode::NoScale);
    EXPECT_EQ(data38->skins.size(), 1u);

    auto data42 = SkeletonJson::readSkeletonData(readFixture("hero42.json"), nullptr, 1, "hero42.json");
    ASSERT_TRUE(data42);
    EXPECT_EQ(data42->majorVersion, 4);
    EXPECT_FALSE(data42->hasBounds);
    EXPECT_EQ(data42->bones[1].transformMode, TransformMode::OnlyTranslation);
    // None of the three documents may log anything, even though they are read without an atlas.
    // The front() call is evaluated only when the check fails, so it is not reached on an empty
    // vector.
    EXPECT_TRUE(logLines.empty()) << logLines.front();
}

TEST_F(SkeletonJsonTest, CurvesOfEveryVersionFollowTheirBezier)
{
    // Comes to about 0.24 at x = 0.3, where a straight line would give 0.3. For keys 0 and 100
    // that is 24 against 30, well outside the tolerance used below, so a curve read as linear
    // fails.
    const float ease = referenceBezier(0.25f, 0, 0.75f, 1, 0.3f);
    // The same easing is written three ways: a four-number array in 3.7, "curve" with "c3" in 3.8
    // where the omitted c2 and c4 stand for 0 and 1, and in 4.x control points in the units of
    // time and value, which is why the last number there is 100 rather than 1.
    const struct {
        const char* version;
        const char* keys;
        int channel;
        float time;
        float expected;
    } cases[] = {
        {"3.7.94",
         R"("rotate": [ { "angle": 0, "curve": [ 0.25, 0, 0.75, 1 ] }, { "time": 1, "angle": 100 } ])", 0,
         0.3f, 100 * ease},
        {"3.8.99", R"("rotate": [ { "angle": 0, "curve": 0.25, "c3": 0.75 }, { "time": 1, "angle": 100 } ])",
         0, 0.3f, 100 * ease},
        {"4.1.0",
         R"("rotate": [ { "value": 0, "curve": [ 0.25, 0, 0.75, 100 ] }, { "time": 1, "value": 100 } ])", 0,
         0.3f, 100 * ease},
        // Per channel in 4.x: x eases, y has its control points on the straight line.
        {"4.2.0",
         R"("translate": [ { "curve": [ 0.25, 0, 0.75, 10, 0.3333, 3.3333, 0.6667, 6.6667 ] }, { "time": 1, "x": 10, "y": 10 } ])",
         0, 0.3f, 10 * ease},
        {"4.2.0",
         R"("translate": [ { "curve": [ 0.25, 0, 0.75, 10, 0.3333, 3.3333, 0.6667, 6.6667 ] }, { "time": 1, "x": 10, "y": 10 } ])",
         1, 0.3f, 3.0f},
        // One 3.x curve serves every channel.
        {"3.8.99", R"("translate": [ { "curve": 0.25, "c3": 0.75 }, { "time": 1, "x": 10, "y": -20 } ])", 1,
         0.3f, -20 * ease},
        {"3.8.99", R"("scale": [ { "curve": "stepped" }, { "time": 1, "x": 3 } ])", 0, 0.99f, 1.0f},
        {"3.8.99", R"("scale": [ { "curve": "stepped" }, { "time": 1, "x": 3 } ])", 0, 1.0f, 3.0f},
        {"4.2.0", R"("scalex": [ { "value": 2 }, { "time": 2, "value": 4 } ])", 0, 0.5f, 2.5f},
        // Keys without a time, or empty, sit at 0 with the default values.
        {"3.8.99", R"("translate": [ {}, { "time": 2, "x": 8 } ])", 0, 1.0f, 4.0f},
        {"3.8.99", R"("scale": [ {}, { "time": 2, "x": 3 } ])", 1, 1.0f, 1.0f},
        // 3.x turns the short way: 350 to 10 passes 0, not 180.
        {"3.8.99", R"("rotate": [ { "angle": 350 }, { "time": 1, "angle": 10 } ])", 0, 0.5f, 360.0f},
        {"4.2.0", R"("rotate": [ { "value": 350 }, { "time": 1, "value": 10 } ])", 0, 0.5f, 180.0f},
    };
    for (const auto& c : cases) {
        // Each case becomes a whole document with one bone and one timeline, so index 0 in
        // curveTimeline is the timeline under test.
        const std::string json =
            std::string(R"({ "skeleton": { "spine": ")") + c.version +
            R"(" }, "bones": [ { "name": "root" } ], "animations": { "a": { "bones": { "root": { )" + c.keys +
            " } } } } }";
        auto data = SkeletonJson::readSkeletonData(json, nullptr, 1, "curve.json");
        ASSERT_TRUE(data) << c.keys;
        // The margin is one percent plus a small constant: the constant keeps it usable for small
        // expected values, and the percentage leaves room for curves that are sampled rather than
        // solved exactly.
        EXPECT_NEAR(curveTimeline(*data, "a").evaluate(c.channel, c.time), c.expected,
                    std::fabs(c.expected) * 0.01f + 0.02f)
            << c.version << " " << c.keys;
    }
}

TEST_F(SkeletonJsonTest, ScaleMultipliesLengthsAndPositionsOnly)
{
    // Mixes values that are lengths (x, y, width, height, bone length, translation) with ones that
    // are not (rotation, scaleX), so that scaling too much shows up as well as scaling too little.
    const char* json = R"({
        "skeleton": { "spine": "4.2.0", "x": -5, "y": 1, "width": 10, "height": 20 },
        "bones": [ { "name": "root", "x": 3, "length": 7, "rotation": 30, "scaleX": 2 } ],
        "slots": [ { "name": "s", "bone": "root", "attachment": "a" } ],
        "skins": [ { "name": "default", "attachments": { "s": { "a": { "x": 1, "width": 4, "height": 6 } } } } ],
        "animations": { "a": { "bones": { "root": {
            "translate": [ { "x": 2, "curve": [ 0.25, 2, 0.75, 6, 0.25, 0, 0.75, 0 ] }, { "time": 1, "x": 6 } ],
            "rotate": [ { "value": 45 } ] } } } }
    })";
    auto once = SkeletonJson::readSkeletonData(json, nullptr, 1, "s.json");
    auto twice = SkeletonJson::readSkeletonData(json, nullptr, 2, "s.json");
    ASSERT_TRUE(once && twice);
    EXPECT_FLOAT_EQ(twice->bones[0].x, 6.0f);
    EXPECT_FLOAT_EQ(twice->bones[0].length, 14.0f);
    EXPECT_FLOAT_EQ(twice->bones[0].rotation, 30.0f);
    EXPECT_FLOAT_EQ(twice->bones[0].scaleX, 2.0f);
    EXPECT_FLOAT_EQ(twice->x, -10.0f);
    EXPECT_FLOAT_EQ(twice->height, 40.0f);
    const Attachment* a = twice->skins[0].find(0, "a");
    ASSERT_TRUE(a);
    EXPECT_FLOAT_EQ(a->width, 8.0f);
    EXPECT_FLOAT_EQ(a->x, 2.0f);
    // The times between the keys matter. In 4.x the control points hold values too, 2 and 6 here;
    // if the key values were scaled but not those, the ends would still match at 4 and 12 while
    // 0.3 and 0.7 would be off.
    for (float t : {0.0f, 0.3f, 0.7f, 1.0f}) {
        EXPECT_NEAR(curveTimeline(*twice, "a").evaluate(0, t), 2 * curveTimeline(*once, "a").evaluate(0, t),
                    1e-4f);
    }
    // Timeline 1 is the rotation, listed second in the JSON. Its single key at time 0 still holds
    // at 0.5, and its angle must not be doubled.
    EXPECT_FLOAT_EQ(curveTimeline(*twice, "a", 1).evaluate(0, 0.5f), 45.0f);
}

TEST_F(SkeletonJsonTest, RefusesWhatIsNotASkeletonWithOneLineNamingTheFile)
{
    // In the unknown parent case "b" does exist, but after its child: a parent has to be listed
    // before the bones that name it. The unclosed nesting case, 100000 open brackets, must end in
    // an ordinary refusal and not exhaust the stack.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not JSON", "skeleton: yes"},
        {"cut short", R"({ "bones": [ { "name": "root" } )"},
        {"unclosed nesting", std::string(100000, '[')},
        {"a list", R"([ { "name": "root" } ])"},
        {"no bones", R"({ "skeleton": { "spine": "3.8.99" }, "slots": [] })"},
        {"empty bones", R"({ "bones": [] })"},
        {"bones not a list", R"({ "bones": { "name": "root" } })"},
        {"a bone without a name", R"({ "bones": [ { "x": 1 } ] })"},
        {"a bone named twice", R"({ "bones": [ { "name": "a" }, { "name": "a" } ] })"},
        {"an unknown parent", R"({ "bones": [ { "name": "a", "parent": "b" }, { "name": "b" } ] })"},
        {"a slot on an unknown bone",
         R"({ "bones": [ { "name": "a" } ], "slots": [ { "name": "s", "bone": "z" } ] })"},
        {"slots not a list", R"({ "bones": [ { "name": "a" } ], "slots": 4 })"},
    };
    for (const auto& c : cases) {
        // Emptied per case so that the count below belongs to this document alone.
        logLines.clear();
        EXPECT_EQ(SkeletonJson::readSkeletonData(c.second, nullptr, 1, "bad.json"), nullptr) << c.first;
        // ASSERT rather than EXPECT, because the next line reads logLines[0].
        ASSERT_EQ(logLines.size(), 1u) << c.first;
        EXPECT_NE(logLines[0].find("cannot load 'bad.json'"), std::string::npos) << logLines[0];
    }
}

TEST_F(SkeletonJsonTest, SkipsWhatItCannotUseAndLoadsTheRest)
{
    // Builds 5000 nested objects, closed properly, so this is valid JSON. It sits under an unknown
    // key of animation "ok" and must be passed over without costing that animation.
    std::string deep;
    for (int i = 0; i < 5000; ++i) {
        deep += R"({"a":)";
    }
    deep += "1" + std::string(5000, '}');
    // Nearly every entry is wrong in its own way: numbers given as text, lists or null, a colour
    // that is not hex, references to slots and bones that don't exist, and keys of the wrong type.
    const std::string json = R"({
        "skeleton": { "spine": "3.8.99", "x": "left", "width": null },
        "future": { "anything": [ 1, 2, 3 ] },
        "bones": [ { "name": "root", "x": "ten", "rotation": [ 1 ], "color": 7 } ],
        "slots": [ { "name": "s", "bone": "root", "attachment": null, "color": "nothex!!" } ],
        "skins": [
            { "name": "default", "attachments": {
                "s": { "a": { "width": 4 }, "m": { "type": "mesh", "vertices": [ 1, "x", 2 ] }, "w": { "type": "wobbly" } },
                "ghost": { "g": {} }
            } },
            { "attachments": {} }
        ],
        "animations": {
            "ok": {
                "bones": { "root": { "rotate": [ 3, { "time": "late", "angle": 5, "curve": [ 1 ] }, { "time": 1, "curve": "bogus" } ] },
                           "ghost": { "rotate": [ { "time": 0.5 } ] } },
                "slots": { "s": { "attachment": [ { "time": 0.5 }, { "name": 4 } ], "wobble": [ { "time": 0.1 } ] },
                           "nobody": { "color": [ {} ] } },
                "drawOrder": [ { "offsets": [ { "slot": "s", "offset": 5 } ] } ],
                "deep": )" + deep +
                             R"(
            },
            "also": [ "not", "an", "object" ]
        }
    })";
    // The atlas is needed for the region check: it holds only "other", so attachment "a" has
    // something to miss. The tests that pass a null atlas expect no such message.
    auto atlas = Atlas::createFromString("p.png\nsize: 4,4\nother\nbounds: 0,0,1,1\n", "p.atlas");
    auto data = SkeletonJson::readSkeletonData(json, atlas, 1, "odd.json");
    ASSERT_TRUE(data);
    // "ten" is not a number, so x keeps its default of 0; likewise the unreadable colour below
    // leaves the slot at full red.
    EXPECT_FLOAT_EQ(data->bones[0].x, 0.0f);
    EXPECT_FLOAT_EQ(data->bones[0].rotation, 0.0f);
    EXPECT_FLOAT_EQ(data->slots[0].color.r, 1.0f);
    // The second skin has no name and is dropped.
    EXPECT_EQ(data->skins.size(), 1u);
    const Attachment* a = data->skins[0].find(0, "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->region, nullptr); // not in the atlas
    // A mesh of three floats and no texture coordinates has no vertices to draw.
    EXPECT_EQ(data->skins[0].find(0, "m"), nullptr);
    EXPECT_EQ(data->skins[0].find(0, "w"), nullptr);
    ASSERT_EQ(data->animations.size(), 1u);
    // The rotation key at 1 is the latest one that counts. The bad entry 3 before it is skipped
    // without discarding the keys around it.
    EXPECT_FLOAT_EQ(data->animations[0].getDuration(), 1.0f);
    // Logged: the missing region, the broken mesh, the unknown attachment type, the
    // unknown slot, the nameless skin, the unknown bone and slot in the animation, the
    // impossible draw order, the animation that is not an object.
    EXPECT_EQ(logLines.size(), 9u);
    for (const std::string& line : logLines) {
        EXPECT_NE(line.find("'odd.json'"), std::string::npos) << line;
    }

    Skeleton skeleton(data);
    MixContext mix;
    // 0.75 falls between the root's rotation keys, so the damaged curve data is evaluated and not
    // just stored.
    data->animations[0].apply(skeleton, 0.75f, mix); // nothing here may trip on the odd keys
    EXPECT_EQ(skeleton.getSlots()[0].attachment, nullptr);
}

TEST_F(SkeletonJsonTest, MissingFilesAreReported)
{
    std::vector<std::string> missing;
    // The handler is global and captures the local vector by reference, so it is cleared below
    // before the vector goes out of scope.
    setMissingAssetHandler(
        [&](const std::string& kind, const std::string& name) { missing.push_back(kind + ":" + name); });
    EXPECT_EQ(SkeletonJson::readSkeletonDataFile(kFixtures + "absent.json", nullptr, 1), nullptr);
    setMissingAssetHandler(nullptr);
    EXPECT_EQ(missing, (std::vector<std::string>{"file:" + kFixtures + "absent.json"}));
    // The counterpart to the absent file: the same call with a path that exists must give data.
    EXPECT_TRUE(SkeletonJson::readSkeletonDataFile(kFixtures + "hero42.json", nullptr, 1));
}

} // namespace

// Stands outside the unnamed namespace but can still use its fixture, since those names are
// visible throughout the same source file.
TEST_F(SkeletonJsonTest, EveryAttachmentShowsItsOwnRegionAndWhatTheAtlasLacksIsLoggedOnceNamingSkinAndAtlas)
{
    // One page of 100 x 100 with a region per picture; the linked meshes show
    // pictures of their own on their parents' vertices, by path, by name, and
    // as a sequence of two frames.
    auto atlas = Atlas::createFromString("p.png\nsize: 100,100\n"
                                         "base\nbounds: 0,0,10,10\n"
                                         "boot\nbounds: 10,0,20,10\n"
                                         "torso\nbounds: 0,50,50,50\n"
                                         "blink1\nbounds: 50,0,10,10\n"
                                         "blink2\nbounds: 60,0,10,10\n",
                                         "p.atlas");
    // "half" asks for three frames where the atlas has blink1 and blink2, so only its third is
    // lacking. "torso" lives in skin "sticker" but takes its vertices from "base" in "default",
    // which makes the link cross skins.
    const std::string json = R"({ "skeleton": { "spine": "4.2.11" }, "bones": [ { "name": "root" } ],
        "slots": [ { "name": "s", "bone": "root", "attachment": "base" } ],
        "skins": [
            { "name": "default", "attachments": { "s": {
                "base": { "type": "mesh", "uvs": [ 0, 0, 1, 0, 0, 1 ], "triangles": [ 0, 1, 2 ], "hull": 3,
                          "vertices": [ 0, 0, 10, 0, 0, 10 ] },
                "foot": { "type": "linkedmesh", "parent": "base", "path": "boot" },
                "blink": { "type": "linkedmesh", "parent": "base", "sequence": { "count": 2 } },
                "lost": { "type": "linkedmesh", "parent": "base", "path": "nowhere" },
                "gone": { "width": 4, "height": 4 },
                "half": { "width": 4, "height": 4, "path": "blink", "sequence": { "count": 3 } } } } },
            { "name": "sticker", "attachments": { "s": {
                "torso": { "type": "linkedmesh", "parent": "base", "skin": "default", "timelines": false },
                "shade": { "type": "mesh", "path": "shadow", "uvs": [ 0, 0, 1, 0, 0, 1 ],
                           "triangles": [ 0, 1, 2 ], "vertices": [ 0, 0, 1, 0, 0, 1 ] } } } } ] })";
    auto data = SkeletonJson::readSkeletonData(json, atlas, 1, "linked.json");
    ASSERT_TRUE(data);
    const Skin& defaults = data->skins[0];
    const Skin& sticker = data->skins[1];
    const Attachment* foot = defaults.find(0, "foot");
    const Attachment* torso = sticker.find(0, "torso");
    const Attachment* blink = defaults.find(0, "blink");
    ASSERT_TRUE(foot && torso && blink);
    ASSERT_TRUE(foot->region && torso->region && blink->region);
    EXPECT_EQ(foot->region, atlas->findRegion("boot"));
    EXPECT_EQ(torso->region, atlas->findRegion("torso"));
    EXPECT_EQ(torso->parentMesh, defaults.find(0, "base"));
    // The parent's texture coordinates over the linked mesh's own picture: (1, 0)
    // is the top right corner of its region (texture coordinates run down).
    const struct {
        // Expected values follow from the region bounds over the page size of 100: "boot" starts
        // at x 10 and is 20 wide, so its right edge is 0.3 and its top 0; "torso" starts at (0,
        // 50) and is 50 wide, giving 0.5 and 0.5.
        const Attachment* mesh;
        float u, v;
    } corners[] = {{foot, 0.3f, 0.0f}, {torso, 0.5f, 0.5f}};
    for (const auto& c : corners) {
        ASSERT_EQ(c.mesh->meshUVs.size(), 6u) << c.mesh->name;
        // Entries 2 and 3 are the u and v of the second vertex, the one whose coordinates in
        // "base" are (1, 0).
        EXPECT_NEAR(c.mesh->meshUVs[2], c.u, 1e-5f) << c.mesh->name;
        EXPECT_NEAR(c.mesh->meshUVs[3], c.v, 1e-5f) << c.mesh->name;
    }
    // The sequence shows each frame's picture in turn.
    Skeleton skeleton(data);
    ASSERT_TRUE(skeleton.setAttachment("s", "blink"));
    Slot& slot = *skeleton.findSlot("s");
    for (int frame = 0; frame < 2; ++frame) {
        // The frame is set by hand, so no animation is needed to step through the sequence.
        slot.sequenceIndex = frame;
        const float* uvs = nullptr;
        EXPECT_EQ(skeleton.currentRegion(slot, *blink, &uvs),
                  atlas->findRegion("blink" + std::to_string(frame + 1)));
        ASSERT_TRUE(uvs);
        // Again the right edge of the region: blink1 ends at x 60 and blink2 at 70, hence 0.6 and
        // then 0.7. Coordinates left over from the first frame would fail on the second.
        EXPECT_NEAR(uvs[2], 0.6f + 0.1f * static_cast<float>(frame), 1e-5f) << frame;
    }
    // One line for each attachment the atlas lacks something of, whatever its kind.
    const struct {
        const char* attachment;
        const char* skin;
        const char* region;
    } lacking[] = {{"lost", "default", "nowhere"},
                   {"gone", "default", "gone"},
                   {"half", "default", "blink3"},
                   {"shade", "sticker", "shadow"}};
    // Exactly one line per entry: "half" misses one frame and "lost" fails through its link, yet
    // neither may add a second message.
    ASSERT_EQ(logLines.size(), std::size(lacking));
    for (const auto& l : lacking) {
        // Lines are found by the quoted attachment name, so the test does not depend on the order
        // in which the loader reports them.
        const auto line = std::find_if(logLines.begin(), logLines.end(), [&](const std::string& text) {
            return text.find(std::string("'") + l.attachment + "'") != std::string::npos;
        });
        // Stops the test when nothing matched, because the loop below dereferences the iterator.
        ASSERT_NE(line, logLines.end()) << l.attachment;
        for (const std::string& part : {std::string("'linked.json'"), std::string("'") + l.skin + "'",
                                        std::string("'") + l.region + "'", std::string("'p.atlas'")}) {
            EXPECT_NE(line->find(part), std::string::npos) << *line;
        }
    }
}
