/*
 * Feeds argument lists held in memory to parseOptions and checks the Options it fills in, or the
 * error text it leaves when it returns false. The lists begin with the first option, with no
 * program name ahead of it. The last test goes the other way: it takes a list of option names and
 * checks that the usage text and the parser both know each of them.
 */
#include "desktop/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using desktop::Options;
using desktop::parseOptions;

TEST(OptionsTest, ValuesComeAsTheNextArgumentOrAfterAnEqualsSign)
{
    Options options;
    std::string error;
    ASSERT_TRUE(parseOptions({"--assets",
                              "pack",
                              "--writable=w",
                              "--seed",
                              "4294967295",
                              "--seconds",
                              "2.5",
                              "--script",
                              "s.jsonl",
                              "--events=e.jsonl",
                              "--start",
                              "MainScene",
                              "--offline",
                              "--version-code",
                              "-3",
                              "--package-id",
                              "com.x",
                              "--config",
                              "initServer=http://a=b",
                              "--config=cdnBase=",
                              "--open-links",
                              "--quiet",
                              "--offscreen"},
                             &options, &error))
        << error;
    EXPECT_EQ(options.assets, "pack");
    EXPECT_EQ(options.writable, "w");
    // The largest value 32 bits can hold, 2^32 - 1. The refused cases below include 4294967296,
    // one more, so together they fix the upper bound.
    EXPECT_EQ(options.seed, 4294967295u);
    // A length in seconds is stored as frames at 60 a second: 2.5 x 60 = 150.
    EXPECT_EQ(options.frames, 150u);
    EXPECT_EQ(options.script, "s.jsonl");
    EXPECT_EQ(options.events, "e.jsonl");
    EXPECT_EQ(options.start, "MainScene");
    EXPECT_TRUE(options.offline);
    // A next argument that starts with a dash still counts as the value when the option needs one.
    EXPECT_EQ(options.versionCode, -3);
    EXPECT_EQ(options.packageId, "com.x");
    const std::vector<std::pair<std::string, std::string>> config = {{"initServer", "http://a=b"},
                                                                     {"cdnBase", ""}};
    EXPECT_EQ(options.configValues, config);
    EXPECT_TRUE(options.openLinks);
    EXPECT_TRUE(options.quiet);
    EXPECT_FALSE(options.help);
}

TEST(OptionsTest, WithoutOptionsNothingIsFixed)
{
    Options options;
    std::string error;
    ASSERT_TRUE(parseOptions({}, &options, &error));
    // With neither option given, the seed and the frame limit both test as false, which is how a
    // caller can tell that nothing was fixed.
    EXPECT_FALSE(options.seed);
    EXPECT_FALSE(options.frames);
    EXPECT_EQ(options.packageId, desktop::kDefaultPackageId);
    EXPECT_EQ(options.versionCode, 1);
    EXPECT_FALSE(options.offline);
}

TEST(OptionsTest, BadCommandLinesAreRefusedWithTheReason)
{
    // The reason is a fragment to be found in the error, not the full text. Several values would
    // get past a lenient number parser: "10x" has a tail, " 5" a leading space, and "nan" and
    // "1e9" are valid floating-point text. The --loops range cases also pass --autoplay, since
    // without it the refusal would be the "need --autoplay" one.
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "ten"}, "whole number of frames"},
        {{"--frames", "-1"}, "whole number of frames"},
        {{"--frames", "10x"}, "whole number of frames"},
        {{"--seconds", "-2"}, "number of seconds"},
        {{"--seconds", "nan"}, "number of seconds"},
        {{"--seconds", "1e9"}, "number of seconds"},
        {{"--seed", "4294967296"}, "whole number from 0"},
        {{"--seed", " 5"}, "whole number from 0"},
        {{"--frames", "10", "--seconds", "1"}, "cannot be given together"},
        {{"--config", "noequals"}, "KEY=VALUE"},
        {{"--config", "=v"}, "KEY=VALUE"},
        {{"--assets="}, "needs a value"},
        {{"--server", "notaurl"}, "--server needs an http or https address, not \"notaurl\""},
        {{"--server=javascript:alert(1)"}, "http or https address"},
        {{"--offline=yes"}, "takes no value"},
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--autoplay", "--loops", "0"}, "whole number from 1 to 1000"},
        {{"--autoplay", "--loops", "two"}, "whole number from 1 to 1000"},
        {{"--loops", "2"}, "need --autoplay"},
        {{"--gallery", "g"}, "need --autoplay"},
        {{"--autoplay=yes"}, "takes no value"},
        {{"stray"}, "unknown option \"stray\""},
    };
    for (const auto& c : cases) {
        Options options;
        std::string error;
        EXPECT_FALSE(parseOptions(c.args, &options, &error)) << c.args[0];
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.args[0] << " gave: " << error;
    }
}

TEST(OptionsTest, TheAutoplayerTakesItsLoopsAndGallery)
{
    Options options;
    std::string error;
    ASSERT_TRUE(parseOptions({"--autoplay", "--loops=3", "--gallery", "g", "--strict", "--draw-every-frame"},
                             &options, &error))
        << error;
    EXPECT_TRUE(options.autoplay);
    EXPECT_EQ(options.loops, 3);
    EXPECT_EQ(options.gallery, "g");
    EXPECT_TRUE(options.strict);
    EXPECT_TRUE(options.drawEveryFrame);

    // A second object, so that values from the parse above cannot pass for defaults.
    Options plain;
    ASSERT_TRUE(parseOptions({}, &plain, &error));
    EXPECT_FALSE(plain.autoplay);
    EXPECT_EQ(plain.loops, 1);
    EXPECT_FALSE(plain.strict);
}

TEST(OptionsTest, KeepRunningIsAFlagOffByDefault)
{
    Options options;
    std::string error;
    ASSERT_TRUE(parseOptions({}, &options, &error));
    EXPECT_FALSE(options.keepRunning);
    ASSERT_TRUE(parseOptions({"--keep-running"}, &options, &error)) << error;
    EXPECT_TRUE(options.keepRunning);
    EXPECT_FALSE(parseOptions({"--keep-running=no"}, &options, &error));
    EXPECT_NE(error.find("--keep-running takes no value"), std::string::npos) << error;
}

TEST(OptionsTest, TheUsageNamesEveryOptionTheParserTakesOnce)
{
    const std::string usage = desktop::usageText("story");
    // Each option the usage lists starts one line of it, and the parser takes it.
    for (const char* name :
         {"--assets",   "--writable",     "--seed",       "--frames",           "--seconds",
          "--headless", "--shot-at",      "--script",     "--events",           "--strict",
          "--autoplay", "--loops",        "--gallery",    "--draw-every-frame", "--keep-running",
          "--start",    "--list-scenes",  "--server",     "--config",           "--print-config",
          "--offline",  "--version-code", "--package-id", "--open-links",       "--quiet",
          "--help"}) {
        // The line break and indent before the name skip mentions inside another option's help,
        // and the space after it stops a longer name with the same beginning from matching.
        const std::string line = std::string("\n  ") + name + " ";
        const size_t at = usage.find(line);
        EXPECT_NE(at, std::string::npos) << name;
        // Searching on from at + 1 finds a second entry. If the first search failed, npos + 1
        // wraps to 0 and this one fails as well, so a missing name is reported once, by the check
        // above.
        EXPECT_EQ(usage.find(line, at + 1), std::string::npos) << name << " is listed twice";
        Options options;
        std::string error;
        // The result is ignored on purpose: a name alone is a refusal for options that need a
        // value. What counts is that the refusal is not "unknown option".
        parseOptions({name}, &options, &error);
        EXPECT_EQ(error.find("unknown option"), std::string::npos) << name << ": " << error;
    }
    EXPECT_NE(usage.find("(default org.storygame.desktop)"), std::string::npos);
    EXPECT_NE(usage.find("\n                      (default: $XDG_DATA_HOME/storygame/"), std::string::npos)
        << "a help's later lines sit under its first";
}
