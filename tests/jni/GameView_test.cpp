// The library as a phone runs it, inside a real Java VM: the stand-in activity serves
// the package assets from the generated pack, gives the writable folder, takes the
// sound calls, and calls the GL view's natives on this thread, the GL thread, where a
// surfaceless OpenGL ES 2.0 context stands in for the view's. What it draws is held
// against the desktop program's headless screenshots of the same moments.
#include "JavaHost.h"

#include "GameView.h"
#include "HostActivity.h"
#include "JniHostBridge.h"
#include "app/HostBridge.h"
#include "app/LogoScene.h"
#include "desktop/Showcase.h"
#include "front/PrivacyPopupScene.h"
#include "support/ChildProcess.h"
#include "support/game/GameDriver.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/render/SurfacelessContext.h"
#include "engine/runtime/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Touch.h"
#include "engine/timing/Scheduler.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

using jni_test::JavaHost;
using testing_support::GameDriver;
using Calls = std::vector<std::string>;

// The natives as Java reaches them, called straight from a native frame that never
// returns to Java, where any local reference a call keeps piles up.
extern "C" {
JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnDrawFrame)(JNIEnv*, jobject, jlong);
JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnTouchesBegin)(JNIEnv*, jobject, jintArray,
                                                                        jfloatArray, jfloatArray);
JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnTouchesEnd)(JNIEnv*, jobject, jintArray,
                                                                      jfloatArray, jfloatArray);
JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnSoundFinished)(JNIEnv*, jobject, jint);
}

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// How far a pixel of ours may be from the desktop's, per channel.
constexpr int kLevels = 3;

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // top row first
};

// A PNG the desktop program wrote, as RGBA.
Frame readPng(const std::string& path)
{
    Frame frame;
    SDL_Surface* decoded = IMG_Load(path.c_str());
    if (!decoded) {
        ADD_FAILURE() << "cannot read " << path << ": " << IMG_GetError();
        return frame;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    frame.width = rgba->w;
    frame.height = rgba->h;
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch;
        frame.rgba.insert(frame.rgba.end(), row, row + static_cast<size_t>(rgba->w) * 4);
    }
    SDL_FreeSurface(rgba);
    return frame;
}

// The largest difference of a colour channel, and the number of channels beyond kLevels.
struct Difference {
    int largest = 0;
    size_t beyond = 0;
};

Difference compareColour(const Frame& ours, const Frame& desktop)
{
    Difference difference;
    for (size_t i = 0; i < ours.rgba.size(); ++i) {
        if (i % 4 == 3) {
            continue; // the screenshot is opaque; the frame's alpha is what was drawn
        }
        const int d = std::abs(static_cast<int>(ours.rgba[i]) - static_cast<int>(desktop.rgba[i]));
        difference.largest = std::max(difference.largest, d);
        difference.beyond += d > kLevels ? 1 : 0;
    }
    return difference;
}

size_t nonBlackPixels(const Frame& frame)
{
    size_t count = 0;
    for (size_t i = 0; i + 3 < frame.rgba.size(); i += 4) {
        count += (frame.rgba[i] | frame.rgba[i + 1] | frame.rgba[i + 2]) != 0 ? 1 : 0;
    }
    return count;
}

template <typename Layer> bool showing(engine::Scene* scene)
{
    return scene && scene->getChildrenCount() > 0 && dynamic_cast<Layer*>(scene->getChildren().front());
}

class GameViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostBridge::install(&JniHostBridge::instance());
        host.use("full");
        host.serve(GameDriver::defaultAssetRoot(), writable.path());
        host.takeCalls();
        JavaHost::takeVmOutput();
        context = engine::SurfacelessContext::create();
        ASSERT_NE(context, nullptr) << "no surfaceless OpenGL ES 2.0 context";
    }

    void TearDown() override
    {
        GameView::instance().reset();
        context.reset();
        HostBridge::install(nullptr);
        EXPECT_FALSE(host.env()->ExceptionCheck()) << "a Java exception was left pending";
        EXPECT_EQ(JavaHost::takeVmOutput(), "") << "the VM warned about the library's JNI use";
    }

    void launch()
    {
        host.surfaceCreated();
        host.surfaceChanged(kWidth, kHeight);
        ASSERT_TRUE(GameView::instance().launched());
        ASSERT_NE(GameView::instance().renderer(), nullptr);
    }

    // From here on the context has a default framebuffer, a phone view's surface.
    void useViewSurface()
    {
        context.reset();
        withSurface = true;
        context = engine::SurfacelessContext::createWithSurface(kWidth, kHeight);
        ASSERT_NE(context, nullptr) << "no OpenGL ES 2.0 context with a pbuffer surface";
    }

    // The context goes as a phone's does when the app is away; a new one takes its place.
    void loseContext()
    {
        context.reset();
        context = withSurface ? engine::SurfacelessContext::createWithSurface(kWidth, kHeight)
                              : engine::SurfacelessContext::create();
        ASSERT_NE(context, nullptr);
        host.surfaceCreated();
        host.surfaceChanged(kWidth, kHeight);
    }

    Frame readBack()
    {
        Frame frame;
        engine::Renderer* renderer = GameView::instance().renderer();
        EXPECT_NE(renderer, nullptr);
        if (renderer) {
            EXPECT_TRUE(renderer->readPixels(&frame.rgba, &frame.width, &frame.height));
        }
        return frame;
    }

    // The desktop program's headless screenshots of `shots` (seconds) from the same start.
    std::vector<Frame> desktopShots(const std::vector<double>& shots, const std::string& start = "")
    {
        std::vector<std::string> argv = {
            STORY_EXECUTABLE, "--headless",           "--assets", GameDriver::defaultAssetRoot(),
            "--writable",     desktopWritable.path(), "--seed",   "1",
            "--offline"};
        if (!start.empty()) {
            argv.insert(argv.end(), {"--start", start});
        }
        for (size_t i = 0; i < shots.size(); ++i) {
            char when[32];
            std::snprintf(when, sizeof when, "%g:", shots[i]);
            argv.push_back("--shot-at");
            argv.push_back(when + shotFolder.path() + "shot" + std::to_string(i) + ".png");
        }
        const std::string log = shotFolder.path() + "story.log";
        const int code = testing_support::runChild(argv, {{"SDL_VIDEODRIVER", "offscreen"}}, log, log);
        EXPECT_EQ(code, 0) << testing_support::readTextFile(log);
        std::vector<Frame> frames;
        for (size_t i = 0; i < shots.size(); ++i) {
            frames.push_back(readPng(shotFolder.path() + "shot" + std::to_string(i) + ".png"));
        }
        return frames;
    }

    // The desktop's shot at t is taken after the frame that starts at t: frame
    // ceil(t * 60), counted from 0.
    static int framesUntilShot(double t) { return static_cast<int>(std::ceil(t * 60.0 - 1e-6)) + 1; }

    void expectSameAsDesktop(const Frame& ours, const Frame& desktop, const char* moment)
    {
        ASSERT_EQ(ours.width, desktop.width) << moment;
        ASSERT_EQ(ours.height, desktop.height) << moment;
        const Difference difference = compareColour(ours, desktop);
        EXPECT_EQ(difference.beyond, 0u) << moment << ": the largest difference is " << difference.largest;
    }

    testing_support::ScratchFolder writable{"jni-writable"};
    testing_support::ScratchFolder desktopWritable{"jni-desktop"};
    testing_support::ScratchFolder shotFolder{"jni-shots"};
    GameDriver driver{GameDriver::Options{GameDriver::defaultAssetRoot(), true, 1}};
    JavaHost& host = JavaHost::get();
    std::unique_ptr<engine::SurfacelessContext> context;
    bool withSurface = false;
};

// A whole session as a phone has it: launch, 3 s of frames, a tap, the back key, away
// and back, and a lost context; the game's time and pictures keep in step with the
// desktop program's run, which had none of the interruptions.
TEST_F(GameViewTest, TheFirstSurfaceLaunchesAndTheSceneChainRunsAsOnTheDesktop)
{
    const std::vector<Frame> desktop = desktopShots({0.5, 2.0, 3.5});
    engine::Director* director = engine::Director::getInstance();
    launch();
    EXPECT_EQ(engine::FileUtils::getInstance()->getWritablePath(), writable.path());

    host.drawFrames(framesUntilShot(0.5));
    EXPECT_TRUE(showing<LogoScene>(director->getRunningScene()));
    expectSameAsDesktop(readBack(), desktop[0], "the logo at 0.5 s");

    host.drawFrames(framesUntilShot(2.0) - framesUntilShot(0.5));
    EXPECT_TRUE(showing<PrivacyPopupScene>(director->getRunningScene()))
        << "the first start goes from the logo to the consent scene";
    expectSameAsDesktop(readBack(), desktop[1], "the consent scene at 2.0 s");
    EXPECT_NEAR(director->getTotalTime(), framesUntilShot(2.0) / 60.0, 1e-4);

    host.drawFrames(180 - framesUntilShot(2.0)); // 3 s of frames in all
    int touches = 0;
    int keys = 0;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&touches](engine::Touch*, engine::Event*) { return ++touches > 0; };
    listener->onTouchEnded = [&touches](engine::Touch*, engine::Event*) { ++touches; };
    auto* back = engine::EventListenerKeyboard::create();
    back->onKeyReleased = [&keys](engine::EventKeyboard::KeyCode, engine::Event*) { ++keys; };
    // Asked before the scene and swallowing: the tap must not change what the consent
    // scene shows, or its frames would no longer match the desktop run's.
    listener->setSwallowTouches(true);
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, -1);
    director->getEventDispatcher()->addEventListenerWithFixedPriority(back, 1);
    host.touches("began", {{0, 640.0f, 360.0f}});
    host.drawFrames(1);
    host.touches("ended", {{0, 640.0f, 360.0f}});
    host.backKey();
    host.drawFrames(1);
    EXPECT_EQ(touches, 2);
    EXPECT_EQ(keys, 1);
    director->getEventDispatcher()->removeEventListener(listener);
    director->getEventDispatcher()->removeEventListener(back);

    host.pause();
    host.drawFrames(30);
    host.passTime(2'000'000'000LL);
    host.resume();
    loseContext();
    host.drawFrames(framesUntilShot(3.5) - 182);
    EXPECT_TRUE(showing<PrivacyPopupScene>(director->getRunningScene()));
    EXPECT_NEAR(director->getTotalTime(), framesUntilShot(3.5) / 60.0, 1e-4)
        << "frames while away and the time away are no game time";
    expectSameAsDesktop(readBack(), desktop[2], "the consent scene at 3.5 s, on the new context");
}

// The showcase draws pictures, text and a skeleton, all read through the Java host;
// after a lost context they are read through it again for the new one.
TEST_F(GameViewTest, PicturesComeThroughTheHostAndDrawAsOnTheDesktopBeforeAndAfterALostContext)
{
    const std::vector<Frame> desktop = desktopShots({1.0, 1.5}, "ToastBoxShowcase");
    launch();
    // As `story --start` does: the showcase takes the logo scene's place before it enters.
    engine::Director::getInstance()->replaceScene(ToastBoxShowcase::createScene());

    host.drawFrames(framesUntilShot(1.0));
    const int servedBefore = host.servedFiles();
    EXPECT_GE(servedBefore, 4) << "pictures, sheet, font and skeleton files come from the host";
    const Frame first = readBack();
    EXPECT_GT(nonBlackPixels(first), static_cast<size_t>(kWidth * kHeight / 10)) << "the showcase was drawn";
    expectSameAsDesktop(first, desktop[0], "the showcase at 1.0 s");

    loseContext();
    EXPECT_TRUE(GameView::instance().launched());
    host.drawFrames(framesUntilShot(1.5) - framesUntilShot(1.0));
    EXPECT_GT(host.servedFiles(), servedBefore) << "the pictures are decoded again for the new context";
    expectSameAsDesktop(readBack(), desktop[1], "the showcase at 1.5 s, on the new context");
}

// A phone's view draws into framebuffer 0, which the host swaps after every frame
// whether anything was drawn or not; a swapped buffer holds anything (here: magenta).
// While the game is paused every frame must still show the scene as it stands.
TEST_F(GameViewTest, InTheViewsOwnFramebufferEveryFrameShowsTheSceneAlsoWhileTheGameIsPaused)
{
    const std::vector<Frame> desktop = desktopShots({1.0}, "ToastBoxShowcase");
    useViewSurface();
    launch();
    engine::Director* director = engine::Director::getInstance();
    director->replaceScene(ToastBoxShowcase::createScene());
    host.drawFrames(framesUntilShot(1.0));
    const Frame shown = readBack();
    expectSameAsDesktop(shown, desktop[0], "the showcase at 1.0 s in framebuffer 0");

    struct Pause {
        const char* name;
        std::function<void()> pause;
        std::function<void()> resume;
    };
    const Pause pauses[] = {
        {"the intro video", [director] { director->pause(); }, [director] { director->resume(); }},
        {"a page that leaves the app", [this] { host.pause(); }, [this] { host.resume(); }},
    };
    for (const Pause& p : pauses) {
        SCOPED_TRACE(p.name);
        p.pause();
        for (int frame = 0; frame < 3; ++frame) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDisable(GL_SCISSOR_TEST);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            host.drawFrames(1);
            const Difference difference = compareColour(readBack(), shown);
            EXPECT_EQ(difference.beyond, 0u)
                << "frame " << frame << ": the largest difference is " << difference.largest;
        }
        p.resume();
    }
}

// The sketch reveal draws its cover into a render texture the size of the screen; a
// phone may lose the context while the app is away.
TEST_F(GameViewTest, WhatWasDrawnIntoARenderTextureIsThereAgainAfterALostContext)
{
    launch();
    engine::Scene* scene = engine::Scene::create();
    engine::RenderTexture* cover = engine::RenderTexture::create(kWidth, kHeight);
    ASSERT_NE(cover, nullptr);
    cover->setPosition(kWidth / 2.0f, kHeight / 2.0f);
    scene->addChild(cover);
    engine::Director::getInstance()->replaceScene(scene);
    host.drawFrames(1);
    cover->beginWithClear(1, 0, 0, 1);
    engine::LayerColor::create(engine::Color4B(0, 0, 255, 255), 300, 200)->visit();
    cover->end();
    host.drawFrames(1);
    const Frame before = readBack();
    const auto red = [](const Frame& frame) {
        size_t count = 0;
        for (size_t i = 0; i + 3 < frame.rgba.size(); i += 4) {
            count += frame.rgba[i] == 255 && frame.rgba[i + 1] == 0 && frame.rgba[i + 2] == 0 ? 1 : 0;
        }
        return count;
    };
    ASSERT_GT(red(before), static_cast<size_t>(kWidth * kHeight * 9 / 10)) << "the cover is drawn";

    host.pause();
    loseContext();
    host.resume();
    host.drawFrames(1);
    const Frame after = readBack();
    EXPECT_EQ(red(after), red(before));
    EXPECT_EQ(compareColour(after, before).beyond, 0u);
}

TEST_F(GameViewTest, TouchesInPixelsArriveInDesignUnitsWithTheirPointerIds)
{
    launch();
    host.surfaceChanged(640, 360); // half the design size: one pixel is two design units
    host.drawFrames(1);
    std::vector<std::string> seen;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    auto record = [&seen](const char* phase) {
        return [&seen, phase](engine::Touch* touch, engine::Event*) {
            char line[96];
            std::snprintf(line, sizeof line, "%s %d (%.0f, %.0f)", phase, touch->getId(),
                          touch->getLocation().x, touch->getLocation().y);
            seen.push_back(line);
        };
    };
    listener->onTouchBegan = [&seen, record](engine::Touch* touch, engine::Event* event) {
        record("began")(touch, event);
        return true;
    };
    listener->onTouchMoved = record("moved");
    listener->onTouchEnded = record("ended");
    listener->onTouchCancelled = record("cancelled");
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    host.touches("began", {{0, 100.0f, 60.0f}, {3, 600.0f, 300.0f}});
    host.drawFrames(1);
    host.touches("moved", {{0, 110.0f, 70.0f}});
    host.touches("ended", {{0, 110.0f, 70.0f}});
    host.touches("cancelled", {{3, 600.0f, 300.0f}});
    host.drawFrames(1);
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);

    // y from the top in pixels, from the bottom in design units: 720 - 2 * 60 = 600.
    const Calls expected = {"began 0 (200, 600)", "began 3 (1200, 120)", "moved 0 (220, 580)",
                            "ended 0 (220, 580)", "cancelled 3 (1200, 120)"};
    // One finger at a time reaches a one-by-one listener as its own touch, ids kept.
    EXPECT_EQ(seen, expected);
}

// The logo scene ignores the back key; going away during its wait and coming back
// leaves the wait to finish afterwards, with no game time for the time away.
TEST_F(GameViewTest, BackKeyPauseAndResumeFollowTheLifecycle)
{
    launch();
    std::vector<engine::EventKeyboard::KeyCode> released;
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [&released](engine::EventKeyboard::KeyCode key, engine::Event*) {
        released.push_back(key);
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(keys, 1);

    host.drawFrames(30);
    host.backKey();
    host.drawFrames(1);
    EXPECT_EQ(released,
              std::vector<engine::EventKeyboard::KeyCode>{engine::EventKeyboard::KeyCode::KEY_BACK});
    EXPECT_TRUE(showing<LogoScene>(engine::Director::getInstance()->getRunningScene()));

    engine::SimpleAudioEngine::getInstance()->playBackgroundMusic("back.mp3", true);
    host.takeSoundCalls();
    host.pause();
    EXPECT_TRUE(engine::Director::getInstance()->isPaused());
    EXPECT_EQ(host.takeSoundCalls(), Calls{"pauseSoundJni(1)"});
    const double before = engine::Director::getInstance()->getTotalTime();
    host.drawFrames(120); // a host that keeps drawing while away moves nothing
    EXPECT_EQ(engine::Director::getInstance()->getTotalTime(), before);

    host.passTime(5'000'000'000LL);
    host.resume();
    EXPECT_FALSE(engine::Director::getInstance()->isPaused());
    EXPECT_EQ(host.takeSoundCalls(), Calls{"resumeSoundJni(1)"});
    host.drawFrames(1);
    EXPECT_FLOAT_EQ(GameView::instance().lastFrameSeconds(), 1.0f / 60.0f)
        << "the time away is not game time";
    EXPECT_TRUE(showing<LogoScene>(engine::Director::getInstance()->getRunningScene()));
    host.drawFrames(60);
    EXPECT_TRUE(showing<PrivacyPopupScene>(engine::Director::getInstance()->getRunningScene()));
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(keys);
}

TEST_F(GameViewTest, TheFrameTimeIsTheHostClocksStepClamped)
{
    launch();
    host.drawFrames(1, 5'000'000'000LL);
    EXPECT_FLOAT_EQ(GameView::instance().lastFrameSeconds(), 1.0f / 60.0f) << "the first frame has no step";
    host.drawFrames(1, 33'000'000LL);
    EXPECT_NEAR(GameView::instance().lastFrameSeconds(), 0.033f, 1e-6f);
    host.drawFrames(1, 2'000'000'000LL);
    EXPECT_FLOAT_EQ(GameView::instance().lastFrameSeconds(), GameView::kMaxFrameSeconds);
    host.drawFrames(1, -1'000'000LL);
    EXPECT_FLOAT_EQ(GameView::instance().lastFrameSeconds(), 0.0f);
}

TEST_F(GameViewTest, SoundsReachTheHostWithOurIdsAndAFinishedEffectCallsBackOnTheNextFrame)
{
    launch();
    host.drawFrames(1);
    host.takeSoundCalls();
    engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
    audio->playBackgroundMusic("bgm_main.mp3", true);
    const unsigned int click = audio->playEffect("sound/snd_click.mp3");
    std::vector<std::string> finished;
    const int twinkle = engine::AudioEngine::play2d("sound/twinkle.mp3", false, 0.5f);
    engine::AudioEngine::setFinishCallback(twinkle, [&finished](int id, const std::string& file) {
        finished.push_back(std::to_string(id) + " " + file);
    });
    audio->stopEffect(click);
    driver.setStrict(false);
    EXPECT_EQ(audio->playEffect("sound/no-such-sound.mp3"), 0u) << "a missing file never reaches the host";

    EXPECT_EQ(
        host.takeSoundCalls(),
        (Calls{"playMusicJni(1,bgm_main.mp3,true,1.0)", "playEffectJni(2,sound/snd_click.mp3,false,1.0)",
               "playEffectJni(3,sound/twinkle.mp3,false,0.5)", "stopSoundJni(2)"}));
    EXPECT_EQ(twinkle, 3);

    host.soundFinished(twinkle);
    host.soundFinished(2);  // stopped already: ignored
    host.soundFinished(99); // never ours: ignored
    EXPECT_TRUE(finished.empty()) << "finish callbacks run in a frame, not inside the host's call";
    host.drawFrames(1);
    EXPECT_EQ(finished, Calls{"3 sound/twinkle.mp3"});
    host.drawFrames(1);
    EXPECT_EQ(finished.size(), 1u);
    host.takeSoundCalls();

    // A looping sound ends only when stopped, whatever the host says; volumes are 0..1.
    const int loop = engine::AudioEngine::play2d("sound/twinkle.mp3", true, 1.0f);
    engine::AudioEngine::setFinishCallback(loop, [&finished](int id, const std::string&) {
        finished.push_back(std::to_string(id) + " looped");
    });
    engine::AudioEngine::setVolume(loop, 0.25f);
    engine::AudioEngine::setVolume(loop, 7.0f);
    engine::AudioEngine::pause(loop);
    engine::AudioEngine::resume(loop);
    host.soundFinished(loop);
    host.drawFrames(2);
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_EQ(engine::AudioEngine::getVolume(loop), 1.0f);
    engine::AudioEngine::stop(loop);
    EXPECT_EQ(host.takeSoundCalls(), (Calls{"playEffectJni(4,sound/twinkle.mp3,true,1.0)",
                                            "setSoundVolumeJni(4,0.25)", "setSoundVolumeJni(4,1.0)",
                                            "pauseSoundJni(4)", "resumeSoundJni(4)", "stopSoundJni(4)"}));
}

TEST_F(GameViewTest, AHostThatRefusesASoundGivesNoId)
{
    launch();
    host.soundAnswers(false, -1.0f);
    EXPECT_EQ(engine::AudioEngine::play2d("sound/twinkle.mp3"), engine::AudioEngine::INVALID_AUDIO_ID);
    EXPECT_TRUE(driver.logContains("the host cannot play 'sound/twinkle.mp3'"));
}

TEST_F(GameViewTest, AssetsMissingFromTheHostAreMissingToTheGame)
{
    launch();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    EXPECT_TRUE(files->isFileExist("sound/twinkle.mp3"));
    EXPECT_TRUE(files->isDirectoryExist("sound"));
    EXPECT_FALSE(files->isFileExist("sound"));
    EXPECT_FALSE(files->isFileExist("no/such/file.png"));
    const int before = host.servedFiles();
    EXPECT_TRUE(files->getDataFromFile("no/such/file.png").empty());
    const std::string copyright = files->getStringFromFile("copyright.json");
    EXPECT_EQ(copyright, testing_support::readTextFile(GameDriver::defaultAssetRoot() + "copyright.json"));
    EXPECT_EQ(host.servedFiles(), before + 1);

    // The writable folder stays on the file system, whatever the host serves.
    const std::string mine = files->getWritablePath() + "mine.txt";
    ASSERT_TRUE(files->writeStringToFile("kept", mine));
    EXPECT_EQ(files->getStringFromFile(mine), "kept");
    EXPECT_EQ(host.servedFiles(), before + 1);
}

TEST_F(GameViewTest, EveryFileOfThePackComesThroughTheHostByteForByte)
{
    namespace fs = std::filesystem;
    launch();
    const std::string root = GameDriver::defaultAssetRoot();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string name = fs::relative(entry.path(), root).string();
        const std::vector<unsigned char> served = files->getDataFromFile(name);
        const std::string onDisk = testing_support::readTextFile(entry.path().string());
        ASSERT_EQ(served.size(), onDisk.size()) << name;
        EXPECT_TRUE(std::equal(served.begin(), served.end(), onDisk.begin(), [](unsigned char a, char b) {
            return a == static_cast<unsigned char>(b);
        })) << name;
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

// An activity that throws from its asset manager and sound pool, and one of another
// build without those methods: the game sees missing files and refused sounds, and
// Java is left with no exception pending.
TEST_F(GameViewTest, AHostWhoseAssetsAndSoundFailLeavesTheGameItsFallbacks)
{
    launch();
    driver.setStrict(false);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    for (const char* kind : {"throwing", "partial"}) {
        SCOPED_TRACE(kind);
        host.use(kind);
        driver.clearLog();
        EXPECT_FALSE(files->isFileExist("copyright.json"));
        EXPECT_TRUE(files->getStringFromFile("copyright.json").empty());
        EXPECT_EQ(engine::AudioEngine::play2d("sound/twinkle.mp3"), engine::AudioEngine::INVALID_AUDIO_ID);
        EXPECT_TRUE(driver.logContains("assetKindJni")) << "the failed lookup is logged";
        EXPECT_FALSE(host.env()->ExceptionCheck());
        host.drawFrames(2);
    }
    host.use("full");
    EXPECT_TRUE(files->isFileExist("copyright.json")) << "the next activity is asked afresh";
}

TEST_F(GameViewTest, TenThousandFramesWithHostCallsKeepNoLocalReferences)
{
    launch();
    engine::Director::getInstance()->replaceScene(ToastBoxShowcase::createScene());
    // Every frame asks the host for a file and plays and stops a sound.
    int frames = 0;
    engine::Director::getInstance()->getScheduler()->scheduleUpdate(
        [&frames](float) {
            ++frames;
            engine::FileUtils::getInstance()->getDataFromFile("copyright.json");
            engine::AudioEngine::stop(engine::AudioEngine::play2d("sound/snd_click.mp3"));
        },
        &frames, 0, false);

    JNIEnv* env = host.env();
    jclass activity = host.activityClass();
    ASSERT_EQ(env->PushLocalFrame(16), JNI_OK);
    jintArray ids = env->NewIntArray(1);
    jfloatArray xs = env->NewFloatArray(1);
    jfloatArray ys = env->NewFloatArray(1);
    long long clock = 0;
    for (int i = 0; i < 10000; ++i) {
        clock += JavaHost::kFrameNanos;
        STORY_HOST_ACTIVITY_NATIVE(nativeOnDrawFrame)(env, activity, clock);
        if (i % 100 == 0) {
            STORY_HOST_ACTIVITY_NATIVE(nativeOnTouchesBegin)(env, activity, ids, xs, ys);
            STORY_HOST_ACTIVITY_NATIVE(nativeOnTouchesEnd)(env, activity, ids, xs, ys);
            STORY_HOST_ACTIVITY_NATIVE(nativeOnSoundFinished)(env, activity, 1);
        }
    }
    env->PopLocalFrame(nullptr);
    engine::Director::getInstance()->getScheduler()->unscheduleAllForTarget(&frames);
    EXPECT_GE(frames, 9999) << "the first frame only lets the showcase in";
    EXPECT_GE(host.servedFiles(), 10000);
    EXPECT_EQ(JavaHost::takeVmOutput(), "");
    host.takeSoundCalls();
}

} // namespace
