/*
 * Tests the client's start sequence and its reports against local servers. A test registers an
 * init reply with serveInit(), lets the client run until its callback answers, and then compares
 * the members of Util, the stored settings, the files in the writable folder and the list of
 * requests seen. A valid reply is applied block by block and its pictures are fetched afterwards;
 * an invalid one must leave the state as it was. Util and the settings outlive a single start, so
 * tests that loop over several cases call forgetClient() before each one.
 */
#include "NetFixture.h"

#include "app/SettingsKeys.h"

#include "engine/store/UserDefault.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <map>

using namespace nettest;

namespace {

class CommonRPCTest : public NetTest {
protected:
    // The init endpoint answers `body`, with "{base}" replaced by the server's address,
    // and `status`; pictures under /img/ answer their name.
    void serveInit(const std::string& body, int status = 200) { serveInit(server, body, status); }
    // Takes the server as a parameter, so that a test can answer from a second or a fresh one. The
    // handler keeps a reference to it, so `local` has to live as long as requests may come in.
    static void serveInit(LocalServer& local, const std::string& body, int status)
    {
        local.server.Post(
            CommonRPC::kInitPath, [&local, body, status](const httplib::Request&, httplib::Response& res) {
                std::string reply = body;
                // The address is filled in per request, once the server is running. The search
                // starts from the front each time and ends because the address itself holds no
                // "{base}"; 6 is the length of that mark.
                for (size_t at = reply.find("{base}"); at != std::string::npos; at = reply.find("{base}")) {
                    reply.replace(at, 6, local.url());
                }
                res.status = status;
                res.set_content(reply, "application/json");
            });
        local.server.Get(R"(/img/(.+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("png:" + req.matches[1].str(), "image/png");
        });
        startServer(local);
    }

    std::string img(const std::string& name) const { return server.url("/img/" + name); }

    // A reply that fills every block; its pictures live on the test server.
    static std::string fullReply(double time = 5000, double fixDate = 7)
    {
        // std::to_string() writes a double with six decimals, so 7 becomes "7.000000", which is
        // still a valid JSON number.
        const std::string stamp = std::to_string(fixDate);
        return R"({"status_info": {"use_banner": 2, "use_interstitial": 3, "language": "english",
                                   "version_code": 41, "active": 1},
                  "youtube_info": {"link": "https://video.example/channel", "img": "{base}/img/yt.png"},
                  "more_info": {"view_order": 4, "package": "more.pkg", "icon": "{base}/img/more.png"},
                  "event_info": [
                     {"tbl_key": "e1", "event_name": "spring", "interval": 86400000, "event_link": "https://e/1",
                      "img_url": "{base}/img/ev1.png", "btn_text": "Go", "fix_date": )" +
               stamp + R"(},
                     {"tbl_key": "e2", "event_name": "none", "img_url": "", "fix_date": 3}],
                  "popup_list": [
                     {"view_order": 1, "package": "p1", "apple_id": "a1", "img_text": "one",
                      "img_url": "{base}/img/", "img": "pop1.png", "fix_date": )" +
               stamp + R"(},
                     {"view_order": 2, "package": "p2", "img_text": "no picture", "img_url": "x"}],
                  "popup_period": 6, "review_period": 9, "time": )" +
               std::to_string(time) + "}";
    }
};

} // namespace

TEST_F(CommonRPCTest, TheInitRequestPostsPackageAndSystemToTheInitPath)
{
    // Only the request matters here; as a reply, "{}" counts as a failure, as
    // FailedExchangesReportFalseAndChangeNothing shows.
    serveInit("{}");
    startAndWait();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // Spelled out, since a comparison with kInitPath would pass whatever the constant said.
    EXPECT_EQ(requests[0].path, "/rpc/mobile/other/main/init/v2");
    EXPECT_EQ(requests[0].body, "os=android&package_name=test.story&language=english");
    EXPECT_TRUE(driver.logContains(">>>>> onHttpInitResultData , RPC_RESULT : {}"));
}

TEST_F(CommonRPCTest, ReportsGoToTheirPathsWithTheirPairsInKeyOrder)
{
    startServer();
    Util* util = Util::getInstance();
    const std::string package = util->getPackageID(), os = util->getOS(), language = util->getLanguage();
    // The language argument travels as "country", while "language=english" is added at the end,
    // outside the key order. The four numbers are home, list, banner and popup: the third call's
    // 1, 2, 3, 4 arrive as home=1, list=2, banner=3, popup=4.
    rpc()->setUserAction("show", package, os, language, 1, 0, 0, 0, "more.pkg");
    rpc()->setUserAction("click", package, os, language, 0, 0, 0, 1, "promo.pkg");
    // The action is matched by case: "Show" is neither "show" nor "click", so the report goes to
    // "/" and its last argument is not sent at all.
    rpc()->setUserAction("Show", package, os, language, 1, 2, 3, 4, "ignored.pkg");
    // The space in the name is sent as %20, while the UTF-8 bytes before it go out unescaped.
    rpc()->setEventAction(package, os, language, "click", "\xEB\xB4\x84 event");
    ASSERT_TRUE(pumpUntil([&] { return server.count() == 4; }));

    // Reports may arrive in any order.
    std::map<std::string, std::string> bodies;
    for (const SeenRequest& request : server.requests()) {
        EXPECT_EQ(request.method, "POST");
        // The four reports have four different paths, so none overwrites another in the map.
        bodies[request.path] = request.body;
    }
    const std::map<std::string, std::string> expected = {
        {"/rpc/mobile/advertise/show",
         "banner=0&country=korean&home=1&list=0&os=android&package=test.story&popup=0&popup_package=more.pkg&"
         "language=english"},
        {"/rpc/mobile/advertise/click", "banner=0&click_package=promo.pkg&country=korean&home=0&list=0&os="
                                        "android&package=test.story&popup=1&"
                                        "language=english"},
        {"/", "banner=3&country=korean&home=1&list=2&os=android&package=test.story&popup=4&language=english"},
        {"/rpc/mobile/advertise/event",
         "country=korean&event_name=\xEB\xB4\x84%20event&os=android&package=test.story&type=click&"
         "language=english"},
    };
    EXPECT_EQ(bodies, expected);
}

TEST_F(CommonRPCTest, AFullReplyIsAppliedMemberByMemberAndItsPicturesFetchedInOrder)
{
    serveInit(fullReply());
    const auto results = startAndWait();
    // One element means one answer for the whole start, however many pictures follow the init
    // reply.
    EXPECT_EQ(results, std::vector<bool>{true});

    const Util* util = Util::getInstance();
    EXPECT_EQ(util->useBanner, 2);
    EXPECT_EQ(util->useInterstitial, 3);
    EXPECT_EQ(util->serverLanguage, "english");
    EXPECT_EQ(util->latestVersionCode, 41);
    EXPECT_EQ(util->activeStatus, 1);
    EXPECT_EQ(util->youtubeLink, "https://video.example/channel");
    EXPECT_EQ(util->youtubeImage, img("yt.png"));
    EXPECT_EQ(util->moreViewOrder, 4);
    EXPECT_EQ(util->morePackage, "more.pkg");
    EXPECT_EQ(util->moreAppleId, "more.pkg"); // no "apple_id": the package stands in
    EXPECT_EQ(util->moreIcon, img("more.png"));
    EXPECT_EQ(util->popupPeriod, 6);
    EXPECT_EQ(util->reviewPeriod, 9);
    EXPECT_EQ(util->serverTime, 5000.0f);
    EXPECT_EQ(util->fixDate, 7.0f);

    ASSERT_EQ(util->eventInfos.size(), 1u); // the event without a picture is dropped
    const EventInfo& event = util->eventInfos[0];
    EXPECT_EQ(event.tblKey, "e1");
    EXPECT_EQ(event.eventName, "spring");
    EXPECT_EQ(event.interval, 86400000.0f);
    EXPECT_EQ(event.eventLink, "https://e/1");
    EXPECT_EQ(event.imgUrl, img("ev1.png"));
    EXPECT_EQ(event.btnText, "Go");
    EXPECT_EQ(event.fixDate, 7.0f);

    ASSERT_EQ(util->popupInfos.size(), 1u); // the promotion without "img" is dropped
    const PopupInfo& popup = util->popupInfos[0];
    EXPECT_EQ(popup.viewOrder, 1);
    EXPECT_EQ(popup.package, "p1");
    EXPECT_EQ(popup.appleId, "a1");
    EXPECT_EQ(popup.imgText, "one");
    // A promotion keeps folder and file name apart; the picture is fetched from the two joined,
    // here ".../img/" and "pop1.png".
    EXPECT_EQ(popup.imgUrl, server.url("/img/"));
    EXPECT_EQ(popup.img, "pop1.png");
    EXPECT_EQ(popup.fixDate, 7.0f);

    // Video icon, more-apps icon, events, promotions; each one cached under its name.
    const std::vector<std::string> expected = {"/rpc/mobile/other/main/init/v2", "/img/yt.png",
                                               "/img/more.png", "/img/ev1.png", "/img/pop1.png"};
    EXPECT_EQ(server.paths(), expected);
    for (const char* name : {"yt.png", "more.png", "ev1.png", "pop1.png"}) {
        EXPECT_EQ(readFile(writable() + name), std::string("png:") + name);
    }
    EXPECT_TRUE(rpc()->imageQueue.empty());
    EXPECT_EQ(host.banners, std::vector<int>{2});
    EXPECT_EQ(host.interstitials, std::vector<int>{3});
    // A new promotion list starts the rotation again.
    EXPECT_EQ(driver.settings()->getIntegerForKey(SettingsKeys::kPopupIndex, -1), 0);
    // This is the list's fix_date of 7, not the server time of 5000.
    EXPECT_EQ(driver.settings()->getFloatForKey(SettingsKeys::kPopupSettingTime, -1.0f), 7.0f);
}

TEST_F(CommonRPCTest, FailedExchangesReportFalseAndChangeNothing)
{
    using namespace std::string_literals;
    // The s suffix on the last body keeps the bytes behind the NUL. Without it the string would
    // end at the NUL and the case would turn into a valid object.
    const struct {
        std::string body;
        int status;
    } cases[] = {
        {"{}", 200},                             // too short to be a reply
        {R"({"popup_period": 3})", 500},         // the server failed
        {R"({"popup_period": 3, "status)", 200}, // not JSON
        {R"([{"popup_period": 3}, 1, 2])", 200}, // not an object
        {R"("{\"popup_period\": 3}")", 200},     // a string
        // The parser would drop a cut byte-order mark and stop at a NUL, taking these for objects.
        {"\xEF\xBB{}", 200},
        {"\xEF\xBB\xBF\xBB{\"popup_period\": 3}", 200},
        {"\xBF{\"popup_period\": 3}", 200},
        {"{\"popup_period\": 3}\0garbage"s, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.body));
        forgetClient();
        // A fresh server for each case starts with an empty request list, which the count of 1
        // below relies on.
        LocalServer local;
        serveInit(local, c.body, c.status);
        // Differs from the 3 in the replies, so a reply applied by mistake would show.
        Util::getInstance()->popupPeriod = 1;
        Util::getInstance()->useBanner = 1;
        host.banners.clear();
        rpc()->imageQueue = {local.url("/img/left-over.png")};
        EXPECT_EQ(startAndWait(), std::vector<bool>{false});
        EXPECT_EQ(Util::getInstance()->popupPeriod, 1);
        EXPECT_EQ(local.count(), 1u); // no picture asked for, not even one left over
        EXPECT_TRUE(host.banners.empty());
    }
}

TEST_F(CommonRPCTest, MistypedAndMissingValuesReadAsEmptyOrZero)
{
    // Nothing is converted to fit: "yes" and "1" are no numbers, true is not 1, and 1.5 reads as 0
    // instead of being cut to 1. A mistyped value costs only its own member, so the reply as a
    // whole still succeeds.
    serveInit(R"({"status_info": {"use_banner": "yes", "use_interstitial": 1.5, "version_code": null,
                                  "active": true, "language": 3},
                  "more_info": {"package": 5, "apple_id": null, "icon": ["x"], "view_order": "1"},
                  "youtube_info": {},
                  "event_info": [7, {"tbl_key": 1, "img_url": "{base}/img/e.png", "interval": "long",
                                     "fix_date": {}}],
                  "popup_list": {"not": "a list"},
                  "popup_period": 2.5, "time": "now"})");
    Util* util = Util::getInstance();
    // Values planted to tell two cases apart: an empty "youtube_info" object leaves its members
    // alone, while a "popup_list" of the wrong type clears the list.
    util->youtubeLink = "kept";
    util->popupInfos.push_back(PopupInfo());
    EXPECT_EQ(startAndWait(), std::vector<bool>{true});

    EXPECT_EQ(util->useBanner, 0);
    EXPECT_EQ(util->useInterstitial, 0);
    EXPECT_EQ(util->latestVersionCode, 0);
    EXPECT_EQ(util->activeStatus, 0);
    EXPECT_EQ(util->serverLanguage, "");
    EXPECT_EQ(util->morePackage, "");
    EXPECT_EQ(util->moreAppleId, "");
    EXPECT_EQ(util->moreIcon, "");
    EXPECT_EQ(util->moreViewOrder, 0);
    EXPECT_EQ(util->youtubeLink, "kept"); // an empty block is not applied
    EXPECT_EQ(util->popupPeriod, 0);
    EXPECT_EQ(util->serverTime, 0.0f);
    // The bare 7 is dropped from the list. The object stays because its picture address is
    // readable, although its key, interval and fix date are not.
    ASSERT_EQ(util->eventInfos.size(), 1u);
    EXPECT_EQ(util->eventInfos[0].tblKey, "");
    EXPECT_EQ(util->eventInfos[0].interval, 0.0f);
    EXPECT_TRUE(util->popupInfos.empty()); // a list of another type is an empty list
    EXPECT_EQ(server.paths(), (std::vector<std::string>{CommonRPC::kInitPath, "/img/e.png"}));
}

TEST_F(CommonRPCTest, AWholeByteOrderMarkBeforeTheObjectIsAccepted)
{
    // A hex escape takes in as many hex digits as follow it; "{" is none, so \xBF ends where it
    // should.
    serveInit("\xEF\xBB\xBF{\"popup_period\": 3, \"time\": 5}");
    EXPECT_EQ(startAndWait(), std::vector<bool>{true});
    EXPECT_EQ(Util::getInstance()->popupPeriod, 3);
}

TEST_F(CommonRPCTest, WholeNumbersReadAsIntegersAndNumbersBeyondTheIntRangeSaturate)
{
    // 1.0 and 3e0 are whole numbers in another spelling and read as 1 and 3. 2147483648 and
    // -2147483649 lie one step outside the range of a 32-bit int, and 18446744073709551615 is the
    // largest unsigned 64-bit value, so these come out as the nearest limit instead of wrapping
    // round.
    serveInit(R"({"status_info": {"active": 1.0, "version_code": 2147483648, "use_banner": -1e12,
                                  "use_interstitial": 3e0},
                  "more_info": {"view_order": 18446744073709551615, "package": "p"},
                  "popup_period": -2147483649, "review_period": 7.25, "time": 5})");
    Util* util = Util::getInstance();
    EXPECT_EQ(startAndWait(), std::vector<bool>{true});
    EXPECT_EQ(util->activeStatus, 1);
    EXPECT_EQ(util->latestVersionCode, std::numeric_limits<int>::max());
    EXPECT_EQ(util->useBanner, std::numeric_limits<int>::min());
    EXPECT_EQ(util->useInterstitial, 3);
    EXPECT_EQ(util->moreViewOrder, std::numeric_limits<int>::max());
    EXPECT_EQ(util->popupPeriod, std::numeric_limits<int>::min());
    EXPECT_EQ(util->reviewPeriod, 0); // a fraction is no integer
}

TEST_F(CommonRPCTest, ADismissedEventStaysHiddenUntilTheServerTimePassesItsMark)
{
    const std::string reply = R"({"event_info": [{"tbl_key": "k1", "img_url": "{base}/img/ev.png",
                                  "fix_date": 5}], "time": %s})";
    // The mark set below is 1000. The event is listed only when the server time is greater: 999
    // and the equal 1000 hide it, 1001 shows it.
    const struct {
        const char* time;
        size_t listed;
    } cases[] = {{"999", 0}, {"1000", 0}, {"1001", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        forgetClient();
        LocalServer local;
        std::string body = reply;
        body.replace(body.find("%s"), 2, c.time);
        serveInit(local, body, 200);
        // The key is built from tbl_key and the fix date with six decimals, so 5 gives
        // "event_k1_5.000000". A key in another format would not be found, and the event would
        // show again; hideUntilKey() is held to the same text below.
        driver.settings()->setFloatForKey("event_k1_5.000000", 1000.0f);
        EXPECT_EQ(startAndWait(), std::vector<bool>{true});
        EXPECT_EQ(Util::getInstance()->eventInfos.size(), c.listed);
        EXPECT_TRUE(fileExists(writable() + "ev.png")); // its picture is cached all the same
    }
    EventInfo event;
    event.tblKey = "k1";
    event.fixDate = 5.0f;
    EXPECT_EQ(event.hideUntilKey(), "event_k1_5.000000");
}

TEST_F(CommonRPCTest, TheFirstFixDateOfTheProcessStaysAndAbsentBlocksKeepTheirMembers)
{
    serveInit(fullReply(5000, 7));
    EXPECT_EQ(startAndWait(), std::vector<bool>{true});
    ASSERT_EQ(Util::getInstance()->popupInfos.size(), 1u);
    // With the first server stopped, the second start can get its answer from the second one only.
    server.stop();

    LocalServer second;
    serveInit(second, R"({"event_info": [{"tbl_key": "n", "img_url": "{base}/img/n.png", "fix_date": 9}],
                          "time": 6000})",
              200);
    EXPECT_EQ(startAndWait(), std::vector<bool>{true});
    const Util* util = Util::getInstance();
    // The second reply carries a fix_date of 9, yet the 7 of the first one is kept; the event
    // list, in contrast, is replaced.
    EXPECT_EQ(util->fixDate, 7.0f);
    ASSERT_EQ(util->eventInfos.size(), 1u);
    EXPECT_EQ(util->eventInfos[0].tblKey, "n");
    EXPECT_EQ(util->popupInfos.size(), 1u); // no "popup_list": the earlier list stays
    EXPECT_EQ(util->latestVersionCode, 41); // no "status_info": the members stay
    EXPECT_EQ(util->serverTime, 6000.0f);
}

TEST_F(CommonRPCTest, AServerThatNeverAnswersEndsInFailureNotAHang)
{
    // Accepts connections (the kernel completes them) but never reads or answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Zero-filled, so the port is 0 and the kernel picks a free one. getsockname() reads it back
    // below, and ntohs() turns it into host byte order for the address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    AppConfig::getInstance()->set(AppConfig::kInitServer,
                                  "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    // One second is well inside the ten allowed for the wait below, so the false comes from the
    // client's own timeout and not from the test giving up.
    engine::HttpClient::getInstance()->setTimeoutForRead(1);

    EXPECT_EQ(startAndWait(10.0), std::vector<bool>{false});
    ::close(listener);
}
