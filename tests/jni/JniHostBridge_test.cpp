// The JNI bridge inside a real Java VM: the library is loaded from Java into the VM
// this test process started, the game's operations reach the stand-in activity, and
// Java calls of the natives reach the game. This executable links the library itself,
// so the game state the tests see is the library's own.
#include "JavaHost.h"

#include "HostActivity.h"
#include "JniHostBridge.h"
#include "app/HostBridge.h"
#include "app/ScenePointers.h"
#include "app/Util.h"
#include "front/MainScene.h"
#include "support/game/GameDriver.h"

#include "engine/base/Log.h"
#include "engine/runtime/Director.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using jni_test::JavaHost;
using testing_support::GameDriver;
using Method = HostBridge::Method;
using Calls = std::vector<std::string>;

namespace {

// Written out by hand: the tests that loop over it call has() for these entries, so an operation
// added to the enum goes unchecked until it is added here too.
constexpr Method kAllMethods[] = {
    Method::makeVideoViewJni,    Method::stopMusicJni,          Method::moveYoutubeJni,
    Method::moveAppStoreJNI,     Method::showWebViewJNI,        Method::moveWebView,
    Method::isWifiConnectedJNI,  Method::isNetWorkConnectedJNI, Method::getVersionCodeJni,
    Method::getPackageID,        Method::forceUpdateAppJNI,     Method::initBannerJNI,
    Method::initInterstitialJNI,
};

// The driver is a member, so it is built before SetUp runs and destroyed after TearDown. SetUp can
// therefore replace the host the driver installed, and TearDown takes the bridge out while the
// game still exists.
class JniHostBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driver started the host afresh; the library's own bridge is the one under test.
        HostBridge::install(&JniHostBridge::instance());
        // The Java side lives as long as the process, so the activity kind, its answers, the
        // recorded calls and the VM's output are reset here. Otherwise a test could see what an
        // earlier one left behind.
        host.use("full");
        host.answer(false, false, 0, "");
        host.takeCalls();
        JavaHost::takeVmOutput();
    }

    void TearDown() override
    {
        HostBridge::install(nullptr);
        // A pending exception would make later JNI calls on this thread invalid, so the test that
        // left it fails here rather than one that follows.
        EXPECT_FALSE(host.env()->ExceptionCheck()) << "a Java exception was left pending";
        EXPECT_EQ(JavaHost::takeVmOutput(), "") << "the VM warned about the library's JNI use";
    }

    static Util* util() { return Util::getInstance(); }

    // Every operation, with the fallback of a host that lacks the method.
    void expectFallbacks()
    {
        // Goes through whichever bridge is installed at the time, so a test can install its own
        // first. The fallbacks differ in direction: Wi-Fi counts as absent but the network as
        // present, so a host without the methods does not make the game look offline.
        EXPECT_EQ(util()->getPackageID(), "");
        EXPECT_FALSE(util()->isWifiConnected());
        EXPECT_TRUE(util()->isNetWorkConnected());
        EXPECT_EQ(util()->getVersionCode(), Util::kUnknownVersionCode);
        HostBridge* bridge = HostBridge::get();
        EXPECT_FALSE(bridge->makeVideoViewJni());
        EXPECT_FALSE(bridge->stopMusicJni());
        EXPECT_FALSE(bridge->moveYoutubeJni("https://example.org/v"));
        EXPECT_FALSE(bridge->moveAppStoreJNI("org.example.app"));
        EXPECT_FALSE(bridge->showWebViewJNI("https://example.org/w"));
        EXPECT_FALSE(bridge->moveWebView("https://example.org/e"));
        EXPECT_FALSE(bridge->forceUpdateAppJNI());
        EXPECT_FALSE(bridge->initBannerJNI(1));
        EXPECT_FALSE(bridge->initInterstitialJNI(1));
        EXPECT_FALSE(host.env()->ExceptionCheck());
    }

    // The asset root does not exist, so these tests run without pictures; one that runs a scene
    // has to turn strict mode off first.
    GameDriver driver{GameDriver::Options{"/nonexistent/", true, 1}};
    JavaHost& host = JavaHost::get();
};

TEST(JniLoading, LoadingFromJavaKeepsTheVmAndInstallsTheJniBridge)
{
    // The flag was recorded when the library was loaded, so the installs and removals done by the
    // fixture of the other tests do not affect it.
    EXPECT_TRUE(JavaHost::get().bridgeInstalledByLoad());
    EXPECT_EQ(JniHostBridge::javaVM(), JavaHost::get().vm());
}

TEST_F(JniHostBridgeTest, ValueOperationsReturnWhatTheJavaHostAnswers)
{
    struct Answer {
        bool wifi;
        bool network;
        int versionCode;
        std::string packageId;
    };
    // Wi-Fi and network differ in the first two rows, so swapping the two calls would show. The
    // codes cover positive, negative and zero, and the ids cover three-byte and four-byte UTF-8
    // and a string that is empty but not null.
    const Answer answers[] = {
        {true, false, 4021, "org.storygame.동화"},
        {false, true, -3, ""},
        {true, true, 0, "app.\xF0\x9F\xA6\xB7"}, // U+1F9B7, outside the BMP
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.packageId);
        host.answer(answer.wifi, answer.network, answer.versionCode, answer.packageId);
        EXPECT_EQ(util()->getPackageID(), answer.packageId);
        EXPECT_EQ(util()->getVersionCode(), answer.versionCode);
        EXPECT_EQ(util()->isWifiConnected(), answer.wifi);
        EXPECT_EQ(util()->isNetWorkConnected(), answer.network);
        // The exact list shows that a value is asked of Java anew in each row, once per operation
        // and in the order called; a cached answer would leave a gap.
        EXPECT_EQ(host.takeCalls(), (Calls{"getPackageID()", "getVersionCodeJni()", "isWifiConnectedJNI()",
                                           "isNetWorkConnectedJNI()"}));
    }
}

TEST_F(JniHostBridgeTest, ANullPackageIdFromJavaGivesTheEmptyFallback)
{
    host.answer(true, true, 1, std::nullopt);
    // The bridge keeps null apart from an empty string by returning nullopt; Util is where the two
    // become the same empty id.
    EXPECT_EQ(HostBridge::get()->getPackageID(), std::nullopt);
    EXPECT_EQ(util()->getPackageID(), "");
    EXPECT_TRUE(driver.logContains("getPackageID gave null"));
}

TEST_F(JniHostBridgeTest, OperationsReachTheirJavaMethodWithTheirArgument)
{
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string recorded;
    };
    HostBridge* bridge = HostBridge::get();
    // Lengths and escapes matter in the last rows. The recorded NUL case is 12 characters of
    // "moveWebView(", 3 of the argument and 1 closing bracket, hence 16; without the length the
    // string would end at the NUL. Octal escapes stop after three digits, so the "b" after \377
    // stays a letter of its own. The two bytes \342\202 are one cut sequence and give a single
    // U+FFFD.
    const Case cases[] = {
        {"move_app", [] { util()->move_app("com.example.동화책"); }, "moveAppStoreJNI(com.example.동화책)"},
        {"openNativeWebView", [] { util()->openNativeWebView("https://example.org/개인정보?lang=ko"); },
         "showWebViewJNI(https://example.org/개인정보?lang=ko)"},
        {"moveEventWebView", [] { util()->moveEventWebView("https://example.org/event/7"); },
         "moveWebView(https://example.org/event/7)"},
        {"initBanner",
         [] {
             // initBanner takes no argument: the number that reaches Java is this field, so it has
             // to be set before the call.
             util()->useBanner = 1;
             util()->initBanner();
         },
         "initBannerJNI(1)"},
        {"initInterstitial",
         [] {
             // A negative number shows that the sign survives the crossing.
             util()->useInterstitial = -7;
             util()->initInterstitial();
         },
         "initInterstitialJNI(-7)"},
        {"makeVideoViewJni", [&] { EXPECT_TRUE(bridge->makeVideoViewJni()); }, "makeVideoViewJni()"},
        {"stopMusicJni", [&] { EXPECT_TRUE(bridge->stopMusicJni()); }, "stopMusicJni()"},
        {"moveYoutubeJni", [&] { EXPECT_TRUE(bridge->moveYoutubeJni("https://youtu.be/abc?t=1&제목=아침")); },
         "moveYoutubeJni(https://youtu.be/abc?t=1&제목=아침)"},
        {"forceUpdateAppJNI", [&] { EXPECT_TRUE(bridge->forceUpdateAppJNI()); }, "forceUpdateAppJNI()"},
        // What NewStringUTF's modified UTF-8 would garble or cut.
        {"outside the BMP",
         [&] { EXPECT_TRUE(bridge->moveYoutubeJni("https://example.org/\xF0\x9F\xA6\xB7")); },
         "moveYoutubeJni(https://example.org/\xF0\x9F\xA6\xB7)"},
        {"embedded NUL", [&] { EXPECT_TRUE(bridge->moveWebView(std::string("a\0b", 3))); },
         std::string("moveWebView(a\0b)", 16)},
        // Bytes that are not UTF-8 (a stray 0xFF, a cut sequence) arrive as U+FFFD each.
        {"not UTF-8", [&] { EXPECT_TRUE(bridge->showWebViewJNI("a\377b\342\202")); },
         "showWebViewJNI(a\357\277\275b\357\277\275)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        // Comparing with a one-element list also catches an operation that calls Java twice or
        // reaches a second method; taking the calls empties the record for the next case.
        EXPECT_EQ(host.takeCalls(), Calls{c.recorded});
        EXPECT_FALSE(host.env()->ExceptionCheck());
    }
}

TEST_F(JniHostBridgeTest, HasFindsEveryMethodOfTheHostWithoutCallingIt)
{
    for (Method method : kAllMethods) {
        EXPECT_TRUE(HostBridge::get()->has(method)) << HostBridge::methodName(method);
    }
    // Looking a method up must have no effect on the activity, since calling one of these could
    // start a video or open a page.
    EXPECT_EQ(host.takeCalls(), Calls{});
}

TEST_F(JniHostBridgeTest, MethodsAreMatchedByTheirExactSignature)
{
    // On this activity getVersionCodeJni is the one method that has() may find.
    host.use("partial");
    for (Method method : kAllMethods) {
        EXPECT_EQ(HostBridge::get()->has(method), method == Method::getVersionCodeJni)
            << HostBridge::methodName(method);
    }
    // 77 can come from neither the fallback nor the 0 that SetUp gave the full activity, so the
    // call really reached this one.
    EXPECT_EQ(util()->getVersionCode(), 77);
    EXPECT_EQ(util()->getPackageID(), "");
    EXPECT_FALSE(util()->isWifiConnected());
    EXPECT_TRUE(util()->isNetWorkConnected());
    EXPECT_FALSE(HostBridge::get()->moveYoutubeJni("https://example.org/v"));
    EXPECT_FALSE(HostBridge::get()->initBannerJNI(1));
    // Six operations were tried above and one was recorded: the other five stopped before any Java
    // code ran.
    EXPECT_EQ(host.takeCalls(), Calls{"getVersionCodeJni()"});
    EXPECT_TRUE(driver.logContains("JniHostBridge: getPackageID skipped: the activity has no method "
                                   "getPackageID()Ljava/lang/String;"));
}

TEST_F(JniHostBridgeTest, WithoutAHostMethodEveryOperationFallsBackAndNothingIsCalled)
{
    struct Case {
        const char* name;
        const char* activity;
        const char* hostClass; // binary name, of the host's class loader
        std::string logged;
    };
    // The first three rows vary the host class while the full activity stands ready to answer; the
    // last three keep the real class and vary what its getter hands out. Together they break the
    // path to a method at the class, the getter, the activity and the method itself.
    const Case cases[] = {
        {"no host class", "full", "org.storygame.app.NoSuchActivity",
         "no class org.storygame.app.NoSuchActivity"},
        {"no activity getter", "full", "java.lang.Object", "no static cppCall_logsth()Ljava/lang/Object;"},
        {"getter of another signature", "full", "org.storygame.app.WrongGetterActivity",
         "no static cppCall_logsth()Ljava/lang/Object;"},
        {"getter throws", "throwingGetter", "org.storygame.app.StoryActivity",
         "cppCall_logsth threw java.lang.IllegalStateException: no activity yet"},
        {"null activity", "null", "org.storygame.app.StoryActivity", "cppCall_logsth gave no activity"},
        {"activity without the methods", "plain", "org.storygame.app.StoryActivity",
         "the activity has no method"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Null in the first row, where the loader has no such class; the bridge has to accept that
        // and report it when used.
        const jclass hostClass = host.loadClass(c.hostClass);
        JniHostBridge bridge(host.env(), hostClass, c.hostClass);
        if (hostClass) {
            // The bridge is used after this reference is gone, so it must hold one of its own to
            // the class.
            host.env()->DeleteGlobalRef(hostClass);
        }
        HostBridge::install(&bridge);
        host.use(c.activity);
        // Answers unlike the fallbacks, so that a call getting through would show.
        host.answer(true, false, 5, "org.example.present");
        for (Method method : kAllMethods) {
            EXPECT_FALSE(bridge.has(method)) << HostBridge::methodName(method);
        }
        // Drops whatever the has() calls logged, so the reason looked for below must come from the
        // operations themselves.
        driver.clearLog();
        expectFallbacks();
        EXPECT_TRUE(driver.logContains(c.logged));
        EXPECT_EQ(host.takeCalls(), Calls{});
        // The bridge is a local of this loop pass and has to be taken out before it is destroyed,
        // or the host pointer would dangle.
        HostBridge::install(nullptr);
    }
}

TEST_F(JniHostBridgeTest, BeforeTheVmIsKnownEveryOperationFallsBack)
{
    // The VM pointer is shared by the whole process, so it is put back below. The checks in
    // between are EXPECTs, which do not return early and so cannot skip that step.
    JniHostBridge::setJavaVM(nullptr);
    expectFallbacks();
    EXPECT_FALSE(HostBridge::get()->has(Method::getPackageID));
    JniHostBridge::setJavaVM(host.vm());
    EXPECT_TRUE(driver.logContains("JniHostBridge: getPackageID skipped: no Java VM"));
    EXPECT_EQ(host.takeCalls(), Calls{});
}

TEST_F(JniHostBridgeTest, AJavaExceptionIsClearedLoggedAndCountsAsMissing)
{
    host.use("throwing");
    host.answer(true, false, 5, "org.example.present");
    for (Method method : kAllMethods) {
        // The methods exist with the right signatures, so has() is true even though calling them
        // throws; the failure shows up in the call.
        EXPECT_TRUE(HostBridge::get()->has(method)) << HostBridge::methodName(method);
    }
    expectFallbacks();
    EXPECT_TRUE(driver.logContains("JniHostBridge: getPackageID threw java.lang.IllegalStateException: "
                                   "getPackageID failed in the host"));
    EXPECT_TRUE(driver.logContains("JniHostBridge: initBannerJNI threw"));
}

// -Xcheck:jni warns once a native frame holds more local references than it planned
// for, so any reference a call keeps shows within a few calls.
TEST_F(JniHostBridgeTest, EveryCallReleasesItsLocalReferences)
{
    JNIEnv* env = host.env();
    // Room for 16 references against 20 rounds: an operation that kept just one reference per call
    // would hold 20 by the end and pass the limit.
    ASSERT_EQ(env->PushLocalFrame(16), JNI_OK);
    for (int round = 0; round < 20; ++round) {
        for (Method method : kAllMethods) {
            HostBridge::get()->has(method);
        }
        util()->getPackageID();
        util()->getVersionCode();
        util()->isWifiConnected();
        util()->isNetWorkConnected();
        util()->move_app("org.example.app");
        util()->initBanner();
        HostBridge::get()->makeVideoViewJni();
    }
    // Closes the frame before the calls are taken, so that the references made by the test's own
    // reading are not counted in it.
    env->PopLocalFrame(nullptr);
    host.takeCalls();
    EXPECT_EQ(JavaHost::takeVmOutput(), "");
}

// As on a phone, a thread that native code attached finds none of the app's classes by
// name; the bridge still reaches the host from it, with what JNI_OnLoad resolved.
TEST_F(JniHostBridgeTest, AThreadUnknownToTheVmIsAttachedForItsCallReachesTheHostAndLeavesAfter)
{
    host.answer(false, false, 0, "org.example.worker");
    // The starting values are the opposite of what is expected, so a worker that never filled them
    // in would fail the checks.
    jint before = JNI_OK;
    jint during = JNI_EDETACHED;
    bool foundByName = true;
    std::optional<std::string> packageId;
    std::thread worker([&] {
        void* env = nullptr;
        before = host.vm()->GetEnv(&env, JniHostBridge::kJniVersion);
        packageId = JniHostBridge::instance().getPackageID();
        // Still attached after the call has returned: the bridge detaches when the thread ends,
        // not after each call, which the last check of this test confirms.
        during = host.vm()->GetEnv(&env, JniHostBridge::kJniVersion);
        JNIEnv* attached = static_cast<JNIEnv*>(env);
        jclass byName = attached->FindClass(HostActivity::kClass);
        foundByName = byName != nullptr;
        // A failed FindClass leaves a Java exception pending, which has to be cleared before the
        // thread makes further JNI calls.
        attached->ExceptionClear();
        if (byName) {
            attached->DeleteLocalRef(byName);
        }
    });
    // Joining makes the worker's results readable here and ensures the thread has ended before its
    // detachment is checked.
    worker.join();
    EXPECT_EQ(before, JNI_EDETACHED);
    EXPECT_EQ(during, JNI_OK);
    EXPECT_FALSE(foundByName) << "the host classes must come from a class loader of their own, as on a phone";
    EXPECT_EQ(packageId, "org.example.worker");
    EXPECT_EQ(host.takeCalls(), Calls{"getPackageID()"});
    EXPECT_FALSE(host.lastCallerAlive()) << "the worker thread was not detached when it ended";
}

TEST_F(JniHostBridgeTest, JavaCallOfNativeCppEndVideoResumesThePausedEngine)
{
    engine::Director::getInstance()->pause();
    // Without this check the last one could pass on an engine that had never been paused.
    ASSERT_TRUE(engine::Director::getInstance()->isPaused());
    host.endVideo();
    EXPECT_FALSE(engine::Director::getInstance()->isPaused());
}

TEST_F(JniHostBridgeTest, JavaCallOfNativeOnResumeReachesTheLiveTitleSceneOnTheCallingThread)
{
    // The native may be called before a title scene exists and must then do nothing visible.
    host.resumeActivity();
    EXPECT_FALSE(driver.logContains("resumed")) << "no title scene is live yet";

    driver.setStrict(false); // this folder has none of the title's pictures; only the call matters
    driver.runScene(MainScene::createScene());
    ASSERT_NE(mainScene, nullptr);
    std::vector<std::thread::id> loggedOn;
    // The sink runs on the thread that logs, so the id it stores tells where the scene was called.
    const int sink = engine::addLogSink([&loggedOn](const std::string& line) {
        if (line.find("resumed") != std::string::npos) {
            loggedOn.push_back(std::this_thread::get_id());
        }
    });
    host.resumeActivity();
    // The sink holds a reference to a local vector, so it must be removed before the test returns.
    engine::removeLogSink(sink);
    // One entry with this thread's id means the scene was told once, directly within the Java
    // call, and not handed to another thread.
    EXPECT_EQ(loggedOn, std::vector<std::thread::id>{std::this_thread::get_id()});
}

} // namespace
