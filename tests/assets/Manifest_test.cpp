// The asset manifest: how its lines are read, and that it makes every name the game
// loads (the list in named_assets.txt) without two sheets of one frame cache sharing a
// frame name.
#include "Manifest.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

using assetgen::AssetEntry;
using assetgen::AssetKind;
using assetgen::expandBraces;
using assetgen::Manifest;

namespace {

// The last range of a pattern turns fastest, so "03-{9..10}_{1..2}.png" gives both endings of 9
// before those of 10. Zeros in the lower bound set the width: {01..03} gives 01, 02, 03, while
// {9..10} is not padded. A backward, open or unclosed range, or a stray brace, gives an empty
// list, which readNamedAssets below takes as its sign of an error.
TEST(ManifestTest, BracesExpandToEveryNumberInOrder)
{
    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"plain.png", {"plain.png"}},
        {"effectStar{0..2}.png", {"effectStar0.png", "effectStar1.png", "effectStar2.png"}},
        {"0{1..2}.png", {"01.png", "02.png"}},
        {"narr_{01..03}.mp3", {"narr_01.mp3", "narr_02.mp3", "narr_03.mp3"}},
        {"03-{9..10}_{1..2}.png", {"03-9_1.png", "03-9_2.png", "03-10_1.png", "03-10_2.png"}},
        {"card_{1000..1000}.mp3", {"card_1000.mp3"}},
        {"bad{2..1}.png", {}},
        {"bad{1..}.png", {}},
        {"bad{1-3}.png", {}},
        {"bad{1..3.png", {}},
        {"bad}.png", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expandBraces(c.pattern), c.expected) << c.pattern;
    }
}

// One text holds every kind, a comment, a blank line, and indented lines that start with spaces or
// a tab, so the checks also show that an indented line joins the entry above it.
TEST(ManifestTest, ReadsEveryKindWithItsSizesFramesAndAnimations)
{
    std::string error;
    std::optional<Manifest> m = Manifest::parse("# comment\n"
                                                "\n"
                                                "a/back.jpg image 1024x614\n"
                                                "b.png image 40x30 look=star\n"
                                                "s.plist sheet format=2 rotate trim\n"
                                                "    f{1..2}.png 10x20 look=card\n"
                                                "    g.png 5x5\n"
                                                "k/stem skeleton 100x200 spine=3.8.99 atlas=4\n"
                                                "    1 1.5\n"
                                                "\t2 0.8\n"
                                                "x/narr_{1..2}.mp3 narration 2.5\n"
                                                "m.mp3 music 8\n"
                                                "e.mp3 effect 0.25\n"
                                                "f.ttf font /fonts/x.ttf\n"
                                                "LICENCE copy /doc/copyright\n"
                                                "t.json text texts/t.json\n",
                                                &error);
    ASSERT_TRUE(m) << error;
    // Ten lines are not indented, but narr_{1..2}.mp3 becomes two entries, which makes eleven.
    ASSERT_EQ(m->entries().size(), 11u);
    const AssetEntry* sheet = m->find("s.plist");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->sheetFormat, 2);
    EXPECT_TRUE(sheet->rotate);
    EXPECT_TRUE(sheet->trim);
    // Two indented lines give three frames: f{1..2}.png turns into f1.png and f2.png, and g.png
    // follows at index 2. The look given with the pattern reaches the frames made from it.
    ASSERT_EQ(sheet->frames.size(), 3u);
    EXPECT_EQ(sheet->frames[1].name, "f2.png");
    EXPECT_EQ(sheet->frames[1].look, "card");
    EXPECT_EQ(sheet->frames[2].width, 5);
    EXPECT_EQ(sheet->texturePath(), "s.png");
    const AssetEntry* skeleton = m->find("k/stem");
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->spine, "3.8.99");
    EXPECT_EQ(skeleton->atlasLayout, 4);
    ASSERT_EQ(skeleton->animations.size(), 2u);
    EXPECT_DOUBLE_EQ(skeleton->animations[1].seconds, 0.8);
    EXPECT_EQ(skeleton->outputFiles(),
              (std::vector<std::string>{"k/stem.json", "k/stem.atlas", "k/stem.png"}));
    ASSERT_NE(m->find("x/narr_2.mp3"), nullptr);
    EXPECT_EQ(m->find("x/narr_2.mp3")->kind, AssetKind::Narration);
    EXPECT_DOUBLE_EQ(m->find("e.mp3")->seconds, 0.25);
    EXPECT_EQ(m->find("f.ttf")->source, "/fonts/x.ttf");
    EXPECT_EQ(m->find("b.png")->look, "star");
    // An entry can make more than one file: the sheet makes its plist and its texture, the
    // skeleton makes three files, and the other nine entries make one each, so 2 + 3 + 9 = 14.
    EXPECT_EQ(m->outputFiles().size(), 14u);
}

// Each text has to be refused as a whole, with an error that holds the expected part. Two cases
// rest on files and not on entry names: s.plist also claims s.png as its texture, so a later image
// s.png counts as a second listing of that name.
TEST(ManifestTest, BadLinesAreRefusedWithTheirLineNumber)
{
    struct Case {
        const char* text;
        const char* expected; // a part of the error
    };
    const Case cases[] = {
        {"a.png image\n", "line 1: expected a size"},
        {"a.png image 0x10\n", "line 1: expected a size"},
        {"a.png image 10x\n", "line 1: expected a size"},
        {"a.png picture 10x10\n", "line 1: unknown kind"},
        {"a.gif image 10x10\n", "wrong extension"},
        {"../a.png image 10x10\n", "not a relative path"},
        {"/a.png image 10x10\n", "not a relative path"},
        {"a.png image 10x10 shiny\n", "unknown option"},
        {"a.mp3 effect -1\n", "expected a duration"},
        {"a.mp3 effect long\n", "expected a duration"},
        {"s.plist sheet\n  f.png 1x1\n", "format=2 or format=3"},
        {"s.plist sheet format=2\n", "has no frames"},
        {"s.plist sheet format=2\n  f.png 1x1\n  f.png 2x2\n", "line 3: frame \"f.png\" is listed twice"},
        {"k skeleton 10x10 spine=3.8\n  1 1\n", "atlas=3|4"},
        {"k skeleton 10x10 spine=3.8 atlas=3\n  1 0\n", "line 2: expected an animation name"},
        {"k skeleton 10x10 spine=3.8 atlas=3\n", "has no animations"},
        {"  f.png 1x1\n", "line 1: an indented line must follow"},
        {"a.png image 1x1\n  f.png 1x1\n", "line 2: an indented line must follow"},
        {"a.png image 1x1\na.png image 2x2\n", "line 2: \"a.png\" is listed twice"},
        {"s.plist sheet format=2\n  f.png 1x1\ns.png image 1x1\n", "line 3: \"s.png\" is listed twice"},
        {"a{1..x}.png image 1x1\n", "malformed range"},
    };
    for (const Case& c : cases) {
        std::string error;
        // parse gives an empty optional on a refusal, and the reason comes back through the error
        // argument.
        EXPECT_FALSE(Manifest::parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " gave: " << error;
    }
}

// The list of names the game loads, read the way its header describes.
struct NamedAssets {
    // Each path is kept with its line in the list, so that a failure can point to the place to
    // correct.
    std::vector<std::pair<int, std::string>> files;
    // Sheet paths by group name. References to other groups are already replaced by the sheets of
    // those groups, so readers never meet an '@'.
    std::map<std::string, std::vector<std::string>> groups;
    // A frame name and the group it belongs to. The group was declared on an earlier line of the
    // list, or the reading would have failed.
    struct Frame {
        int line;
        std::string group;
        std::string name;
    };
    // Names that at least one sheet of their group must hold.
    std::vector<Frame> frames;
    // The opposite of frames: names that no sheet of their group may hold. They can be paths, of
    // which only the last part is compared.
    std::vector<Frame> fileFrames;
    // The stem is the name of a skeleton entry in the manifest, without the extensions of its
    // three files.
    struct Animation {
        int line;
        std::string stem;
        std::string name;
    };
    std::vector<Animation> animations;
};

// Splits each line into a verb and its arguments, expands the braces in the arguments, and then
// files them by verb. It stops at the first line it cannot read and sets the error only then; what
// earlier lines put into out stays there, so out is of use only after a true result.
bool readNamedAssets(const std::string& text, NamedAssets* out, std::string* error)
{
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        std::istringstream words(raw);
        std::string verb;
        // The extraction fails on a blank line, and the short circuit then keeps verb[0] from
        // being read. A '#' starts a comment only as the first character of the first word.
        if (!(words >> verb) || verb[0] == '#') {
            continue;
        }
        std::vector<std::string> args;
        std::string w;
        while (words >> w) {
            std::vector<std::string> expanded = expandBraces(w);
            // Without this check a mistyped range would simply vanish from the arguments, and the
            // tests would check fewer names without a word.
            if (expanded.empty()) {
                *error = "line " + std::to_string(line) + ": malformed range";
                return false;
            }
            args.insert(args.end(), expanded.begin(), expanded.end());
        }
        // This catches a "file" line without arguments. The other verbs need two, and with fewer
        // they fall through to the last branch.
        bool ok = !args.empty();
        if (verb == "file") {
            for (const std::string& a : args) {
                out->files.emplace_back(line, a);
            }
        } else if (verb == "group" && args.size() >= 2) {
            // The lookup creates the group if it is new, so a second line for the same group adds
            // to its sheets instead of replacing them.
            std::vector<std::string>& sheets = out->groups[args[0]];
            for (size_t i = 1; i < args.size(); ++i) {
                if (args[i][0] == '@') {
                    auto earlier = out->groups.find(args[i].substr(1));
                    // A reference copies the sheets the other group holds at this point, so that
                    // group must come first in the list. With a = x.plist, the line "group b @a
                    // y.plist" gives b = x.plist, y.plist; sheets added to a later do not reach b.
                    ok = ok && earlier != out->groups.end();
                    if (earlier != out->groups.end()) {
                        sheets.insert(sheets.end(), earlier->second.begin(), earlier->second.end());
                    }
                } else {
                    sheets.push_back(args[i]);
                }
            }
        } else if ((verb == "frame" || verb == "fileframe") && args.size() >= 2) {
            // The entries below are stored even when the group is unknown, but the line then fails
            // and ends the reading.
            ok = out->groups.count(args[0]) != 0;
            for (size_t i = 1; i < args.size(); ++i) {
                (verb == "frame" ? out->frames : out->fileFrames).push_back({line, args[0], args[i]});
            }
        } else if (verb == "anim" && args.size() >= 2) {
            for (size_t i = 1; i < args.size(); ++i) {
                out->animations.push_back({line, args[0], args[i]});
            }
        } else {
            // Unknown verbs end here, and so do known ones with too few arguments, such as "frame"
            // with a group but no name.
            ok = false;
        }
        if (!ok) {
            *error = "line " + std::to_string(line) + ": cannot read \"" + raw + "\"";
            return false;
        }
    }
    return true;
}

// Reads the real manifest and the list of names afresh for each test. A fatal failure in SetUp
// keeps the test body from running, which is why the bodies use the manifest without checking that
// it is there.
class PackManifestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        manifest = Manifest::load(ASSETGEN_MANIFEST, &error);
        ASSERT_TRUE(manifest) << error;
        std::optional<std::string> text = assetgen::readTextFile(ASSETGEN_NAMED_ASSETS);
        ASSERT_TRUE(text) << ASSETGEN_NAMED_ASSETS;
        ASSERT_TRUE(readNamedAssets(*text, &named, &error)) << error;
    }

    std::optional<Manifest> manifest;
    NamedAssets named;
};

// Goes from the list to the manifest only: names the manifest makes beyond those in the list do
// not fail here.
TEST_F(PackManifestTest, MakesEveryFileFrameAndAnimationTheGameLoads)
{
    // The listed paths are compared with output files and not with entry names, because a
    // skeleton's entry name is a bare stem while its files have extensions.
    std::set<std::string> files;
    for (const std::string& f : manifest->outputFiles()) {
        files.insert(f);
    }
    for (const auto& [line, path] : named.files) {
        EXPECT_TRUE(files.count(path))
            << "named_assets.txt:" << line << ": " << path << " is not in the manifest";
    }
    for (const NamedAssets::Frame& f : named.frames) {
        bool found = false;
        // The loop does not stop at the first hit, so every sheet of the group is still checked to
        // be in the manifest.
        for (const std::string& sheet : named.groups[f.group]) {
            const AssetEntry* e = manifest->find(sheet);
            // This has to be fatal, since the pointer is used right after it.
            ASSERT_TRUE(e != nullptr && e->kind == AssetKind::Sheet)
                << sheet << " is not a sheet of the manifest";
            found = found || e->findFrame(f.name) != nullptr;
        }
        EXPECT_TRUE(found) << "named_assets.txt:" << f.line << ": no sheet of group " << f.group
                           << " has frame " << f.name;
    }
    for (const NamedAssets::Animation& a : named.animations) {
        const AssetEntry* e = manifest->find(a.stem);
        ASSERT_TRUE(e != nullptr && e->kind == AssetKind::Skeleton)
            << "named_assets.txt:" << a.line << ": " << a.stem << " is not a skeleton of the manifest";
        EXPECT_NE(e->findAnimation(a.name), nullptr)
            << "named_assets.txt:" << a.line << ": " << a.stem << " has no animation " << a.name;
    }
    // A list read as empty would pass everything above.
    EXPECT_FALSE(named.files.empty());
    EXPECT_FALSE(named.frames.empty());
    EXPECT_FALSE(named.animations.empty());
}

// Two checks: no frame name appears twice among the sheets of a group, and no name from fileFrames
// appears in a sheet at all.
TEST_F(PackManifestTest, SheetsCachedTogetherNeverShareAFrameName)
{
    for (const auto& [group, sheets] : named.groups) {
        // Starts empty for each group, so sheets of different groups may use the same frame name.
        std::map<std::string, std::string> owner;
        for (const std::string& sheet : sheets) {
            const AssetEntry* e = manifest->find(sheet);
            ASSERT_NE(e, nullptr) << sheet;
            for (const assetgen::FrameSpec& f : e->frames) {
                // When the name is already there, emplace leaves the first owner in place, and the
                // message can name both sheets. A sheet that gets into a group twice, for instance
                // through two references, clashes with itself here.
                auto [it, fresh] = owner.emplace(f.name, sheet);
                EXPECT_TRUE(fresh) << "group " << group << ": " << f.name << " is in " << it->second
                                   << " and " << sheet;
            }
        }
    }
    for (const NamedAssets::Frame& f : named.fileFrames) {
        // "ui/star.png" becomes "star.png". Without a slash, find_last_of gives npos, and adding 1
        // wraps to 0, so the whole name is kept.
        std::string frameName = f.name.substr(f.name.find_last_of('/') + 1);
        for (const std::string& sheet : named.groups[f.group]) {
            // The result of find is used unchecked because the loop above has already ended the
            // test if a sheet of any group was absent.
            EXPECT_EQ(manifest->find(sheet)->findFrame(frameName), nullptr)
                << "named_assets.txt:" << f.line << ": " << sheet << " holds " << frameName
                << ", which the game registers from its own file";
        }
    }
}

} // namespace
