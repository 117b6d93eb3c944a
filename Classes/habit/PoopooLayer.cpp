// The toilet stage's panels: building them, and putting every piece back for a new play.
#include "habit/PoopooLayer.h"

#include "engine/actions/Actions.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"

using namespace engine;

namespace {

// Fixed points; y values are distances from the top.
const Vec2 kStartPlace(157.0f, 348.5f);
const Vec2 kMarkPlace(351.0f, 144.0f);
const Vec2 kTargetPlace(488.5f, 262.0f);
const Vec2 kFlushPlace(418.0f, 263.5f);

// Panel 1.
const char* const kPanel1Background = "1_bg.jpg";
const char* const kPaperRollFile = "1_e_1.png";
const Vec2 kPaperRollPlace(257.0f, 275.0f);
const Size kPaperRollSize(130.0f, 130.0f); // what a missing roll still answers touches over
const char* const kMarkFrame = "1_a_9.png";
const char* const kArrowFrame = "2_c_2.png";
const Vec2 kArrowPlace(320.0f, 400.0f);
// Siblings on panel 1 go in at the default z, so the arrow draws over them, even over the paper
// and gauge that are added later.
constexpr int kArrowZ = 5;
constexpr float kArrowRotation = -90.0f;
constexpr float kArrowBob = 10.0f;
constexpr float kArrowBobSeconds = 0.5f;
const char* const kPaperFrame = "1_c_5.png";
const Vec2 kPaperPlace(260.0f, 367.0f);
const char* const kGaugeFrame = "1_d_1.png";
const char* const kGaugeBar = "1_d_2.png";
const char* const kGaugeDoneMark = "1_d_3.png";
const char* const kGaugeIcon = "1_d_4.png";
const Vec2 kGaugePlace(767.0f, 526.0f);

// Panel 2.
const char* const kPanel2Background = "2_bg.jpg";
const char* const kLeverFile = "2_c_1.png";
const Vec2 kLeverPlace(684.0f, 384.0f);
const Size kLeverSize(220.0f, 70.0f);
// The lever turns about this point of its picture, and getPosition gives the same point, so the
// touch handlers measure the finger's angle about the pivot.
const Vec2 kLeverAnchor(0.73f, 0.52f);
// The play code springs the lever back to a constant of the same name and value; the two must
// change together.
constexpr float kLeverRest = 30.0f;
const char* const kLeverHintFrame = "2_c_2.png";
const Vec2 kLeverHintPlace(579.0f, 391.0f);

// Panel 3.
const char* const kPanel3Background = "3_bg.jpg";
const Vec2 kSkeleton3Place(487.5f, 311.5f);

// Skeleton stems.
const char* const kSkeleton1a = "1_a";
// On panel 1 the character is three skeletons shown one after another: 1_a while it is dragged,
// 1_b while it is held, 1_c for the paper step.
const char* const kSkeleton1b = "1_b";
const char* const kSkeleton1c = "1_c";
const char* const kSkeleton2 = "2_a";
const char* const kSkeleton3 = "habit_poo_3_a";
const char* const kIdle = "1";

SkeletonAnimation* makeSkeleton(const std::string& stem, const Vec2& place, Node* parent)
{
    SkeletonAnimation* node = HabitFormat::loadSkeleton(stem);
    node->setPosition(place);
    parent->addChild(node);
    return node;
}

} // namespace

PoopooLayer* PoopooLayer::createLayer(const std::string& path)
{
    return createStage<PoopooLayer>(path);
}

bool PoopooLayer::initLayer(const std::string& path)
{
    draggedNode = nullptr;
    return HabitFormat::initLayer(path);
}

// `targetPoint` has been through fromTop once already, so this second turn cancels the window
// height. With a height of 614 the target point is y 352, and this gives 614 - 352 = 262, which is
// 90 lower. The result stays 262 at other heights; the gap to where the character shows does not.
Vec2 PoopooLayer::characterTarget() const
{
    return fromTop(targetPoint);
}

// The same second turn as in characterTarget, then 80 lower: y 262 - 80 = 182 at whatever window
// height.
Vec2 PoopooLayer::paperTarget() const
{
    return Vec2(targetPoint.x, winSize.height - targetPoint.y - 80.0f);
}

// The setup pose comes first because an animation moves just the parts it has keys for; the rest
// would keep the last animation's pose. A null skeleton is passed over. Track 0 gets a new entry,
// so a LoopWatch on this skeleton has to be set again after the call.
void PoopooLayer::restart(SkeletonAnimation* skeleton, const char* animation)
{
    if (skeleton) {
        skeleton->setToSetupPose();
        skeleton->setAnimation(0, animation, true);
    }
}

// Builds the pieces and hangs them on their panels; where the panels stand and what shows at the
// start of a play is left to initGame, which must run after this.
void PoopooLayer::initEnvironment()
{
    // The fixed points are measured from the top, so they wait for the window size.
    startPoint = fromTop(kStartPlace);
    markPoint = fromTop(kMarkPlace);
    targetPoint = fromTop(kTargetPlace);
    flushPoint = fromTop(kFlushPlace);

    loadStageSheets();

    panel1 = Layer::create();
    addChild(panel1);
    panel1Background = addBackdrop(panel1, kPanel1Background);
    paperRoll = filePicture(kPaperRollFile, kPaperRollSize);
    paperRoll->setPosition(fromTop(kPaperRollPlace));
    panel1->addChild(paperRoll);
    markSprite = framePicture(kMarkFrame);
    markSprite->setPosition(markPoint);
    panel1->addChild(markSprite);
    playAniamtion(markSprite, "Jump");
    arrowSprite = framePicture(kArrowFrame);
    arrowSprite->setPosition(fromTop(kArrowPlace));
    arrowSprite->setRotation(kArrowRotation);
    arrowSprite->setVisible(false);
    // The bob starts here and runs on while the arrow is hidden, so update just has to make it
    // visible. Down 10 and up 10 in one second add up to nothing, so the arrow does not drift.
    arrowSprite->runAction(
        RepeatForever::create(Sequence::create(MoveBy::create(kArrowBobSeconds, Vec2(0.0f, -kArrowBob)),
                                               MoveBy::create(kArrowBobSeconds, Vec2(0.0f, kArrowBob)))));
    panel1->addChild(arrowSprite, kArrowZ);
    // The characters go in before the paper at the same z, so the paper is drawn over them.
    init3ChainCharacterModel();
    paper = framePicture(kPaperFrame);
    paper->setPosition(fromTop(kPaperPlace));
    paper->setVisible(false);
    panel1->addChild(paper);

    panel2 = Layer::create();
    addChild(panel2);
    panel2Background = addBackdrop(panel2, kPanel2Background);
    skeleton2 = makeSkeleton(stageFile(kSkeleton2), flushPoint, panel2);
    restart(skeleton2, kIdle);
    lever = filePicture(kLeverFile, kLeverSize);
    lever->setAnchorPoint(kLeverAnchor);
    lever->setPosition(fromTop(kLeverPlace));
    lever->setRotation(kLeverRest);
    panel2->addChild(lever);
    leverHint = framePicture(kLeverHintFrame);
    leverHint->setPosition(fromTop(kLeverHintPlace));
    panel2->addChild(leverHint);
    playAniamtion(leverHint, "Bounce");

    panel3 = Layer::create();
    addChild(panel3);
    panel3Background = addBackdrop(panel3, kPanel3Background);
    skeleton3 = makeSkeleton(stageFile(kSkeleton3), fromTop(kSkeleton3Place), panel3);
    if (skeleton3) {
        restart(skeleton3, kIdle);
        skeleton3->setCompleteListener([this](TrackEntry* entry) { onPanel3Loop(entry); });
    }
}

void PoopooLayer::init3ChainCharacterModel()
{
    skeleton1a = makeSkeleton(stageFile(kSkeleton1a), startPoint, panel1);
    restart(skeleton1a, kIdle);
    skeleton1b = makeSkeleton(stageFile(kSkeleton1b), targetPoint, panel1);
    if (skeleton1b) {
        // No animation is set on this skeleton here: update starts its idle when the character has
        // been caught, and a touch swaps that for the pressed one.
        skeleton1b->setCompleteListener([this](TrackEntry* entry) { onPowerLoop(entry); });
    }
    skeleton1c = makeSkeleton(stageFile(kSkeleton1c), targetPoint, panel1);
    if (skeleton1c) {
        restart(skeleton1c, kIdle);
        // This listener also hears the idle's loops on track 0, which is why onPaperDone looks at
        // the track index.
        skeleton1c->setCompleteListener([this](TrackEntry* entry) { onPaperDone(entry); });
    }
}

// Must undo whatever a play changes, since the nodes are kept from one play to the next. The state
// goes back to kCreated, and the first update moves it on.
void PoopooLayer::initGame()
{
    gameState = kCreated;
    paperCardGiven = catchDone = pressing = false;
    powerProgress = 0.0f;
    powerDone = panel3Touched = panel3Done = paperUsed = leverPulled = false;

    markSprite->setVisible(true);
    panel1->setVisible(true);
    // Panel 1 fills the window, panel 2 waits one width to the right and panel 3 one height below.
    // The slides are relative moves of exactly one width or height, so they end in the right place
    // only when started from here: panel 3 goes from -H to 0 and back, panel 2 from W to 0.
    panel1->setPosition(Vec2::ZERO);
    paper->setVisible(false);
    panel2->setVisible(true);
    panel2->setPosition(Vec2(winSize.width, 0.0f));
    panel3->setVisible(true);
    panel3->setPosition(Vec2(0.0f, -winSize.height));

    if (skeleton1a) {
        skeleton1a->setPosition(startPoint);
        skeleton1a->setVisible(true);
    }
    if (skeleton1b) {
        skeleton1b->setVisible(false);
        // Without a track no loop completes while the skeleton is hidden, so onPowerLoop hears
        // nothing until update gives it its idle.
        skeleton1b->clearTracks();
        skeleton1b->setToSetupPose();
    }
    if (skeleton1c) {
        skeleton1c->setVisible(false);
    }
    restart(skeleton3, kIdle);
    // Read after the restart, so the watch holds the new idle's entry with no loops counted.
    _panel3Watch = LoopWatch{skeleton3 ? skeleton3->getCurrent(0) : nullptr, 0};
    // There is no entry to watch yet; update fills this in when it shows the second character.
    _powerWatch = LoopWatch{};
    restart(skeleton2, kIdle);
    leverHint->setVisible(true);

    initGageInterfaceLayer(kGaugeFrame, kGaugeBar, kGaugeDoneMark, kGaugeIcon, fromTop(kGaugePlace));
    if (gaugeLayer) {
        panel1->addChild(gaugeLayer);
    }
}

// The first update takes the state from kCreated to kCatch; a touch that comes before it grabs
// nothing.
void PoopooLayer::startGame()
{
    playEnable = true;
    scheduleUpdate();
    playEffect(stageFile("snd_voice.mp3"), false);
    playEffect(stageFile("narr_01.mp3"), false);
}
