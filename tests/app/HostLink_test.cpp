/*
 * Checks the two HostLink filters, for web addresses and for package names, with tables of
 * accepted and refused values. The plain predicates are tested first; the last test then goes
 * through the checking variants, which return the same kind of answer but also log each refusal.
 */
#include "app/HostLink.h"

#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(HostLinkTest, OnlyHttpAndHttpsAddressesWithAHostAreWebAddresses)
{
    // The addresses are std::string because one of them holds a NUL character. Its length of 19
    // counts the 18 characters up to the last slash and the NUL itself, so a check that stopped at
    // the NUL would see a valid address and accept it.
    const std::pair<std::string, bool> cases[] = {
        {"http://event.test/1", true},
        {"https://example.org:8443/a/b?c=d&e=%20#top", true},
        {"HTTPS://Example.ORG", true},
        {"http://127.0.0.1:8765/cdn", true},
        {"http://[::1]:8080/", true},
        {"http://user@event.test/", true},
        {"javascript:alert(1)", false},
        {"JavaScript://event.test/%0Aalert(1)", false},
        {"file:///data/data/org.storygame/files/UserDefault.sqlite", false},
        {"content://com.android.contacts/contacts", false},
        {"intent://scan/#Intent;scheme=zxing;end", false},
        {"market://details?id=org.storygame", false},
        {"ftp://event.test/", false},
        {"httpx://event.test/", false},
        {"http:/event.test", false},
        {"http://", false},
        {"https:///path", false},
        {"http://event.test:", false},
        {"http://event.test:80x/", false},
        {"http://[::1/", false},
        {"http://bad host/", false},
        {"http://event.test/a b", false},
        {"http://event.test/\n", false},
        {std::string("http://event.test/\0x", 19), false},
        {" http://event.test/", false},
        {"", false},
        {"not a link", false},
    };
    for (const auto& [url, web] : cases) {
        EXPECT_EQ(HostLink::isWebAddress(url), web) << url;
    }
}

TEST(HostLinkTest, PackageNamesAreDottedSegmentsThatDoNotStartWithADigit)
{
    // A name needs at least two segments, none of them empty. A digit is refused only at the start
    // of a segment, so v2 passes and 2more does not, while an underscore may also come first.
    const std::pair<const char*, bool> cases[] = {
        {"org.storygame.demo.more", true},
        {"com.example_app.v2", true},
        {"a._b", true},
        {"test", false},
        {"", false},
        {".test.more", false},
        {"test.more.", false},
        {"test..more", false},
        {"9lives.colors", false},
        {"test.2more", false},
        {"test-more.app", false},
        {"test.more;rm", false},
        {"test.more/../x", false},
        {"테스트.앱", false},
        {"test.more id", false},
    };
    for (const auto& [name, package] : cases) {
        EXPECT_EQ(HostLink::isPackageName(name), package) << name;
    }
}

TEST(HostLinkTest, ARefusalIsLoggedWithWhatTheValueWasFor)
{
    std::vector<std::string> lines;
    // The sink writes into the local vector by reference, so it has to be removed before the test
    // returns.
    const int sink = engine::addLogSink([&lines](const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(HostLink::checkWebAddress("https://event.test/", "event link"));
    EXPECT_FALSE(HostLink::checkWebAddress("file:///etc/passwd", "event link"));
    EXPECT_TRUE(HostLink::checkPackageName("test.more", "promotion package"));
    EXPECT_FALSE(HostLink::checkPackageName("1.x", "promotion package"));
    engine::removeLogSink(sink);
    // Comparing the whole list also proves that the two accepted values logged nothing.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "HostLink: dropped the event link \"file:///etc/passwd\": not an http or https address",
                  "HostLink: dropped the promotion package \"1.x\": not a package name"}));
}
