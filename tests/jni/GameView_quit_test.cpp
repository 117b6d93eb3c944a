// The game quits by ending the process on the GL thread: the title's quit dialog and
// maintenance notice (a flush, then std::exit) and the forced update (the store page,
// then std::exit). Each quit runs in a child process of its own (a death test), with
// a Java VM and a launched game of its own, as a phone's process would be.
#include "JavaHost.h"

#include "GameView.h"
#include "JniHostBridge.h"
#include "app/HostBridge.h"
#include "app/Util.h"
#include "support/game/GameDriver.h"

#include "engine/base/FileUtils.h"
#include "engine/render/SurfacelessContext.h"
#include "engine/store/UserDefault.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using jni_test::JavaHost;
using testing_support::GameDriver;

namespace {

// What the settings file in `folder` holds under `key`, read as a later start would.
int settingIn(const std::string& folder, const char* key)
{
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string writable = files->getWritablePath();
    engine::UserDefault::destroyInstance();
    files->setWritablePath(folder);
    const int value = engine::UserDefault::getInstance()->getIntegerForKey(key, -1);
    engine::UserDefault::destroyInstance();
    files->setWritablePath(writable);
    return value;
}

class GameViewQuitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostBridge::install(&JniHostBridge::instance());
        host.use("full");
        context = engine::SurfacelessContext::create();
        ASSERT_NE(context, nullptr) << "no surfaceless OpenGL ES 2.0 context";
    }

    void TearDown() override
    {
        GameView::instance().reset();
        context.reset();
        HostBridge::install(nullptr);
    }

    GameDriver driver{GameDriver::Options{GameDriver::defaultAssetRoot(), true, 1}};
    JavaHost& host = JavaHost::get();
    std::unique_ptr<engine::SurfacelessContext> context;
};

// A setting whose commit is still pending (one that failed on a full disk) is on disk
// once the process has gone, and the host was told in time to finish the activity, so
// Android does not start it again.
TEST_F(GameViewQuitTest, QuittingCommitsEverySettingAndFinishesTheActivityBeforeTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Quit {
        const char* name;
        void (*quit)();
    };
    const Quit quits[] = {
        {"forced-update", [] { Util::getInstance()->updateApp(); }},
        {"quit-dialog", [] { std::exit(0); }},
    };
    for (const Quit& q : quits) {
        SCOPED_TRACE(q.name);
        const std::string folder = std::string(STORY_BINARY_DIR) + "/tests/jni/quit-" + q.name + "/";
        EXPECT_EXIT(
            {
                std::filesystem::remove_all(folder);
                std::filesystem::create_directories(folder);
                host.serve(GameDriver::defaultAssetRoot(), folder);
                host.surfaceCreated();
                host.surfaceChanged(1280, 720);
                host.drawFrames(1);
                engine::UserDefault::getInstance()->setIntegerForKey("pendingAtQuit", 7);
                q.quit();
            },
            ::testing::ExitedWithCode(0), "finishActivityJni: the activity finishes");
        EXPECT_EQ(settingIn(folder, "pendingAtQuit"), 7);
    }
    // Not before: the child of each quit runs the test up to its quit, checks included.
    for (const Quit& q : quits) {
        std::filesystem::remove_all(std::string(STORY_BINARY_DIR) + "/tests/jni/quit-" + q.name + "/");
    }
}

} // namespace
