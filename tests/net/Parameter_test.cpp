/*
 * Checks the request body that Parameter builds: pairs go in through putData and makeParameters
 * joins them as key=value with "&", closing with a language pair. That last pair depends on a
 * stored setting, so each test creates a GameDriver first to supply fresh settings, and the log
 * that the final test reads.
 */
#include "net/Parameter.h"

#include "app/SettingsKeys.h"
#include "support/game/GameDriver.h"

#include "engine/store/UserDefault.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::GameDriver;

TEST(ParameterTest, PairsFollowTheByteOrderOfTheKeysThenTheEnglishLanguageByDefault)
{
    GameDriver driver;
    Parameter parameters;
    parameters.putData("b", std::string("2"));
    parameters.putData("\xEC\x9D\xB4\xEB\xA6\x84", std::string("3")); // a Korean key sorts after ASCII
    parameters.putData("a", std::string("1"));
    parameters.putData("B", std::string("0"));
    parameters.putData("a_", std::string("4"));
    // "a" comes before "a_" because a prefix sorts first, and "B" (0x42) before "a" (0x61) because
    // case is not folded.
    EXPECT_EQ(parameters.makeParameters(), "B=0&a=1&a_=4&b=2&\xEC\x9D\xB4\xEB\xA6\x84=3&language=english");
}

TEST(ParameterTest, TheFirstValueOfAKeyStays)
{
    GameDriver driver;
    Parameter parameters;
    parameters.putData("home", 1);
    parameters.putData("home", std::string("2"));
    parameters.putData("home", 3.0);
    EXPECT_EQ(parameters.makeParameters(), "home=1&language=english");
}

TEST(ParameterTest, EachFormOfPutDataHasItsFormat)
{
    GameDriver driver;
    Parameter parameters;
    parameters.putData("d", -42);
    parameters.putData("f", 1.5f);
    parameters.putData("l", 2000000000L);
    parameters.putData("r", 0.25);
    parameters.putData("s", std::string("android"));
    // Both floating-point forms print six decimals; 1.5 and 0.25 are exact in binary, so no
    // rounding blurs the expected text.
    EXPECT_EQ(parameters.makeParameters(),
              "d=-42&f=1.500000&l=2000000000&r=0.250000&s=android&language=english");
}

TEST(ParameterTest, AnEmptySetGivesOnlyTheLanguagePairChosenByTheStoredFlag)
{
    const struct {
        int stored; // 0: absent
        const char* body;
    } cases[] = {{0, "language=english"}, {1, "language=korean"}, {2, "language=english"}};
    for (const auto& c : cases) {
        // A new driver per case keeps one case's flag out of the next; 0 must find the key unset.
        GameDriver driver;
        if (c.stored != 0) {
            driver.settings()->setIntegerForKey(SettingsKeys::kIsKorean, c.stored);
        }
        EXPECT_EQ(Parameter().makeParameters(), c.body) << c.stored;
    }
}

TEST(ParameterTest, OnlyBytesThatWouldChangeTheBodyAreEscaped)
{
    GameDriver driver;
    Parameter parameters;
    parameters.putData("event_name", std::string("\xEB\xB4\x84 sale&popup=1"));
    parameters.putData("k=v", std::string("a+b#c%d\n\x01\x7F/:?~"));
    parameters.putData("link", std::string("https://example.org/a?b"));
    const std::string body = parameters.makeParameters();
    // Keys are escaped like values, so "k=v" becomes "k%3Dv"; bytes from 0x7F up pass through raw,
    // as do "/", ":", "?" and "~".
    EXPECT_EQ(body, "event_name=\xEB\xB4\x84%20sale%26popup%3D1&k%3Dv=a%2Bb%23c%25d%0A%01\x7F/:?~&"
                    "link=https://example.org/a?b&language=english");
    EXPECT_TRUE(driver.logContains("____ makeParameters, Make Parametar :: " + body));
}
