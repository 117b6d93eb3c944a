/*
 * Builds two scenes that each show one widget over the same backdrop. Both createScene methods go
 * through sceneOf, which makes the layer, runs its init and hands it to a new scene. Each init
 * puts up the backdrop first and its widget after it, and the sparkling one also starts a timer
 * that renews its effects.
 */
#include "desktop/Showcase.h"

#include "app/BlingBling.h"
#include "app/ToastBox.h"

#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <vector>

using namespace engine;

namespace {

const char* const kBackdrop = "temo_back.jpg";
const char* const kButton = "start.png";
const char* const kFont = "common/font/wesoka.ttf";
const char* const kTitle = "오늘 하루도 힘차게!";

// What the widgets are shown over: the backdrop, a title, a button and the character.
void addBackdrop(Node* layer)
{
    const Size size = Director::getInstance()->getVisibleSize();
    const Vec2 centre(size.width / 2, size.height / 2);
    // Each piece is added only if it could be created, so a missing asset costs that piece and not
    // the scene.
    if (Sprite* backdrop = Sprite::create(kBackdrop)) {
        backdrop->setPosition(centre);
        layer->addChild(backdrop);
    }
    if (Label* title = Label::createWithTTF(kTitle, kFont, 56)) {
        title->setTextColor(Color4B(255, 244, 214, 255));
        title->enableOutline(Color4B(90, 50, 20, 255), 4);
        title->setPosition(centre.x, size.height - 90);
        layer->addChild(title);
    }
    if (Sprite* button = Sprite::create(kButton)) {
        button->setPosition(centre.x + 380, 120);
        layer->addChild(button);
    }
    if (SkeletonAnimation* temo =
            SkeletonAnimation::createWithJsonFile("temo/temo.json", "temo/temo.atlas")) {
        temo->setScale(0.8f);
        temo->setPosition(centre.x - 400, 260);
        temo->setAnimation(0, "1", true);
        layer->addChild(temo);
    }
}

// The layer comes from `new` with one reference, which is given up at the end. After a successful
// init the scene holds its own; after a failed one the release frees the layer, and the scene
// comes back empty.
template <typename Showcase> Scene* sceneOf()
{
    Scene* scene = Scene::create();
    auto* layer = new Showcase();
    if (layer->init()) {
        scene->addChild(layer);
    }
    layer->release();
    return scene;
}

} // namespace

Scene* ToastBoxShowcase::createScene()
{
    return sceneOf<ToastBoxShowcase>();
}

bool ToastBoxShowcase::init()
{
    if (!Layer::init()) {
        return false;
    }
    addBackdrop(this);
    addChild(ToastBox::create(nullptr, "인터넷에 연결되어 있지 않아요.\n연결을 확인하고 다시 시도해 주세요.",
                              "다시 시도", "닫기", true));
    return true;
}

Scene* BlingBlingShowcase::createScene()
{
    return sceneOf<BlingBlingShowcase>();
}

bool BlingBlingShowcase::init()
{
    if (!Layer::init()) {
        return false;
    }
    addBackdrop(this);
    sparkle();
    // The direct call above puts up the first sparkles without waiting for the timer.
    schedule([this](float) { sparkle(); }, kRepeatSeconds, "sparkle");
    return true;
}

void BlingBlingShowcase::sparkle()
{
    // Sparkles whose stars have all gone are done.
    const std::vector<Node*> children = getChildren();
    // `children` is a copy, so removing a child does not disturb the loop. The cast spares the
    // backdrop's pictures, which may have no children either.
    for (Node* child : children) {
        if (dynamic_cast<BlingBling*>(child) && child->getChildrenCount() == 0) {
            removeChild(child);
        }
    }
    const Size size = Director::getInstance()->getVisibleSize();
    if (BlingBling* burst = BlingBling::create(Size(300, 300), BlingBling::kBurst, 1.0f, 0.0f, false)) {
        // Half of 300 is 150, which centres the burst on the screen.
        burst->setPosition(size.width / 2 - 150, size.height / 2 - 150);
        addChild(burst);
    }
    if (BlingBling* twinkle = BlingBling::create(Size(260, 110), BlingBling::kTwinkle, 0.8f, 0.0f, false)) {
        // Centres the field on the backdrop's button: 250 + 260 / 2 = 380 to the right of the
        // middle, and 65 + 110 / 2 = 120 up.
        twinkle->setPosition(size.width / 2 + 250, 65);
        addChild(twinkle);
    }
}
