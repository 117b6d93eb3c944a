// Each habit stage started alone and autoplayed by the real `story` program on a copy
// of the asset pack with one of its files damaged: a skeleton cut in half or gone, a
// picture gone from the folder or from its sheet. The stage must still reach its end
// and hand over to the next, and leave no looping sound of its own playing; in strict
// mode a missing file still ends the run with an error.
#include "support/ChildProcess.h"
#include "support/DamagedAssetPack.h"
#include "support/EventLogReader.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cctype>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testing_support::DamagedAssetPack;

// One row of the table below. `stage` serves three times: as the `--start` argument, as the key
// looked up in `kAfter`, and as the name sought in the event log, so its spelling must agree in
// all three.
struct Damaged {
    const char* stage;
    const char* file; // in the habit stages' folder
    DamagedAssetPack::Damage damage;
    // Left out for damage to a whole file; it also becomes part of the test's name.
    const char* frame = ""; // of a sheet, for FrameMissing
};

const char* const kStageFolder = "habit/game5_5/";
// Each stage with what shows after it. A stage used in `kCases` needs its pair here, or the test
// has no name to look for and fails at the handover.
const char* const kAfter[][2] = {
    {"WakeupLayer", "WashFaceLayer"},   {"WashFaceLayer", "EatLayer"},  {"EatLayer", "BrushTeethLayer"},
    {"BrushTeethLayer", "PoopooLayer"}, {"PoopooLayer", "HabitEnding"},
};

const Damaged kCases[] = {
    {"WakeupLayer", "1/hobby_wake_c.json", DamagedAssetPack::Damage::CutInHalf},
    {"WakeupLayer", "1/hobby_wake_d.json", DamagedAssetPack::Damage::CutInHalf},
    {"WakeupLayer", "1/hobby_wake_d.atlas", DamagedAssetPack::Damage::Missing},
    {"WakeupLayer", "1/back.jpg", DamagedAssetPack::Damage::Missing},
    {"WashFaceLayer", "2/2.json", DamagedAssetPack::Damage::CutInHalf},
    {"WashFaceLayer", "2/1_bg.jpg", DamagedAssetPack::Damage::Missing},
    {"EatLayer", "3/6_.json", DamagedAssetPack::Damage::CutInHalf},
    {"EatLayer", "3/table.png", DamagedAssetPack::Damage::Missing},
    // A food the seed puts on the table.
    {"EatLayer", "3/data_item.plist", DamagedAssetPack::Damage::FrameMissing, "01-1.png"},
    {"BrushTeethLayer", "4/habit_tooth_1_a.json", DamagedAssetPack::Damage::CutInHalf},
    {"BrushTeethLayer", "4/habit_tooth_2_a.json", DamagedAssetPack::Damage::CutInHalf},
    {"BrushTeethLayer", "4/habit_tooth_2_d.json", DamagedAssetPack::Damage::Missing},
    {"BrushTeethLayer", "4/02_b_4.png", DamagedAssetPack::Damage::Missing},
    {"PoopooLayer", "5/1_a.json", DamagedAssetPack::Damage::CutInHalf},
    {"PoopooLayer", "5/1_b.json", DamagedAssetPack::Damage::CutInHalf},
    {"PoopooLayer", "5/1_c.json", DamagedAssetPack::Damage::CutInHalf},
    {"PoopooLayer", "5/2_a.json", DamagedAssetPack::Damage::CutInHalf},
    {"PoopooLayer", "5/habit_poo_3_a.json", DamagedAssetPack::Damage::Missing},
    {"PoopooLayer", "5/data_item.plist", DamagedAssetPack::Damage::FrameMissing, "1_c_5.png"},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of `Damaged`;
// without it a failure would show the row as raw bytes.
void PrintTo(const Damaged& damaged, std::ostream* out)
{
    *out << damaged.stage << " " << damaged.file << " " << damaged.frame;
}

using Line = testing_support::EventLine;

// `play` runs the program and fills `err` and `lines`; `seen` and the checks in the tests only
// read them, so `play` has to come first. gtest builds a new fixture for each test, so no log or
// scratch folder is shared between rows.
class DamagedStageTest : public ::testing::TestWithParam<Damaged> {
protected:
    int play(const std::string& assets, const std::string& stage, bool strict)
    {
        // The seed is part of the cases: the food frame taken from the sheet in `kCases` is one
        // that this seed lays out. With another seed that row could damage a picture the stage
        // never asks for.
        std::vector<std::string> argv = {STORY_EXECUTABLE, "--autoplay",
                                         "--headless",     "--quiet",
                                         "--seed",         "7",
                                         "--start",        stage,
                                         "--assets",       assets,
                                         "--writable",     folder + "app/",
                                         "--events",       folder + "e.jsonl"};
        if (strict) {
            argv.push_back("--strict");
        }
        const int code = testing_support::runChild(argv, {}, folder + "out.txt", folder + "err.txt");
        err = testing_support::readTextFile(folder + "err.txt");
        lines.clear();
        lines = testing_support::readEventLog(folder + "e.jsonl");
        return code;
    }

    // When the autoplayer first saw `name` (a stage or an ending picture); -1 if never.
    double seen(const std::string& name) const
    {
        for (const Line& line : lines) {
            // Both kinds are accepted because what follows a stage may be another stage or an
            // ending, and the test looks up either one by name alone.
            if (line.text("type") == "autoplay" && line.text("name") == name &&
                (line.text("what") == "stage" || line.text("what") == "ending")) {
                return line.t;
            }
        }
        return -1.0;
    }

    testing_support::ScratchFolder scratch{"damaged-stage"};
    // Bound to `scratch`, so it must be declared after it: members are initialised in the order of
    // their declaration.
    const std::string& folder = scratch.path();
    std::string err;
    std::vector<Line> lines;
};

TEST_P(DamagedStageTest, TheStageStillReachesItsEndAndLeavesNoLoopingSoundBehind)
{
    const Damaged& c = GetParam();
    DamagedAssetPack pack(std::string(kStageFolder) + c.file, c.damage, c.frame);
    // An empty root means that the damaged copy could not be made; going on would say nothing
    // about the stage.
    ASSERT_FALSE(pack.root().empty()) << pack.error();
    const int code = play(pack.root(), c.stage, false);
    ASSERT_EQ(code, 0) << err;

    std::string next;
    for (const auto& pair : kAfter) {
        // Keeps the last match and otherwise leaves `next` as it was. The `std::string` makes this
        // a comparison of text, not of two pointers.
        next = pair[0] == std::string(c.stage) ? pair[1] : next;
    }
    const double began = seen(c.stage);
    const double ended = seen(next);
    ASSERT_GE(began, 0.0) << c.stage << " never showed";
    // A handover that never came gives -1, which fails here too, as `began` is already known to be
    // 0 or more.
    ASSERT_GT(ended, began) << c.stage << " never handed over to " << next;

    // Every looping effect the stage started is stopped by the time the next one shows.
    for (const Line& play : lines) {
        // Only loops begun within the stage count, from `began` up to but not including `ended`.
        // With a stage seen at 2.0 and the next at 30.0, a loop begun at 30.0 belongs to the next
        // one, while a stop logged at 30.0 is still in time for a loop begun at 29.0.
        if (play.text("type") != "sound" || play.text("op") != "play" || !play.flag("loop") ||
            play.text("player") == "music" || play.t < began || play.t >= ended) {
            continue;
        }
        bool stopped = false;
        for (const Line& stop : lines) {
            const std::string op = stop.text("op");
            // A "stop all" ends the loop whatever its id or player; a "stop" or "finish" counts
            // only when both match the sound that was started.
            stopped = stopped || (stop.text("type") == "sound" && stop.t >= play.t && stop.t <= ended &&
                                  (op == "stop all" || ((op == "stop" || op == "finish") &&
                                                        stop.number("id") == play.number("id") &&
                                                        stop.text("player") == play.text("player"))));
        }
        // An expectation, not an assertion, so one run names every sound left looping.
        EXPECT_TRUE(stopped) << play.text("file") << " still loops after " << c.stage;
    }
}

INSTANTIATE_TEST_SUITE_P(HabitStages, DamagedStageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Damaged>& paramInfo) {
                             // gtest takes only letters, digits and underscores in a test name,
                             // and names must differ. "1/hobby_wake_c.json" cut in half becomes
                             // "WakeupLayer_1_hobby_wake_c_json_cut".
                             std::string name = std::string(paramInfo.param.stage) + "_" +
                                                paramInfo.param.file + paramInfo.param.frame;
                             for (char& ch : name) {
                                 // The cast matters: `std::isalnum` is undefined for a negative
                                 // `char`.
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name + (paramInfo.param.damage == DamagedAssetPack::Damage::Missing
                                                ? "_missing"
                                                : "_cut");
                         });

// Uses the parameterised fixture for its `play` alone; a `TEST_F` has no parameter, so `GetParam`
// must not be called here.
TEST_F(DamagedStageTest, InStrictModeAMissingSkeletonStillEndsTheRunWithAnError)
{
    DamagedAssetPack pack(std::string(kStageFolder) + "1/hobby_wake_c.json",
                          DamagedAssetPack::Damage::Missing);
    ASSERT_FALSE(pack.root().empty()) << pack.error();
    EXPECT_EQ(play(pack.root(), "WakeupLayer", true), 1);
    // The exit code alone could come from some other error, so the message has to name the missing
    // file as the cause.
    EXPECT_NE(err.find("story: strict: missing"), std::string::npos) << err;
}

} // namespace
