/*
 * Brings the engine up at launch (context attributes, view, design size, frame rate, first scene),
 * then freezes and thaws it as the app leaves and regains the foreground.
 */
#include "app/AppDelegate.h"

#include "app/LogoScene.h"

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/GLView.h"

using namespace engine;

bool AppDelegate::applicationDidFinishLaunching()
{
    GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 0; // nothing is drawn with a depth test
    attrs.stencilBits = 8;
    attrs.multisamplingCount = 0;
    // Handed over before the view below is created, so that its context can be made with them.
    GLView::setGLContextAttrs(attrs);

    Director* director = Director::getInstance();
    // A host that brings its own view (the Android activity) has set it already.
    if (!director->getOpenGLView()) {
        GLView* view = GLView::create("My Game");
        view->setFrameSize(kDesignWidth, kDesignHeight);
        director->setOpenGLView(view);
    }
    director->setDesignResolutionSize(kDesignWidth, kDesignHeight, ResolutionPolicy::EXACT_FIT);
    director->setDisplayStats(false);
    // Seconds per frame: 60 frames a second.
    director->setAnimationInterval(1.0 / 60.0);
    director->runWithScene(LogoScene::createScene());
    return true;
}

void AppDelegate::applicationDidEnterBackground()
{
    Director* director = Director::getInstance();
    director->pause();
    director->stopAnimation();
    SimpleAudioEngine::getInstance()->pauseBackgroundMusic();
}

void AppDelegate::applicationWillEnterForeground()
{
    Director* director = Director::getInstance();
    // Undoes the background steps in reverse: the loop runs again before the pause is lifted.
    director->startAnimation();
    director->resume();
    SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
}
