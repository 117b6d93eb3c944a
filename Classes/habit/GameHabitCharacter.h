// The habit scene: a game scene that runs the five habit stages one after another
// (wake-up, face washing, eating, tooth brushing, toilet) and is the delegate of each.
// It shows the habit opening picture, creates each stage in its own holder layer,
// starts it, shows the cards it awards, cross-fades to the next stage when one ends
// and after the last one shows the habit ending. It keeps the 1024 x 614 design size
// the scene before it set.
//
// Ownership: the holders and the stages in them belong to the scene graph; the
// holder pointers are cleared when a holder goes. How it fails: a stage whose class
// is not built yet, or whose creation fails, is logged and skipped (the next stage
// takes its turn; with none left the ending follows). Main thread only.
#pragma once

#include "habit/HabitFormatDelegate.h"
#include "story/GameScene.h"

#include <string>

namespace engine {
class Scene;
}

class GameHabitCharacter : public GameScene, public HabitFormatDelegate {
public:
    static constexpr int kStageCount = 5;
    // What the sequencer needs of a stage class: its `createLayer`.
    using StageFactory = HabitFormat* (*)(const std::string& path);
    struct StageEntry {
        const char* name;    // the stage class, for the log
        const char* folder;  // under the habit folder
        StageFactory create; // null while the class is not built
        int holderZ;         // an earlier stage is drawn above a later one
        int slots;           // item slots shown during the stage
    };
    // The stage table, index 0 to 4.
    static const StageEntry kStages[kStageCount];
    using StageTable = const StageEntry (&)[kStageCount];

    // The habit scene from its opening picture.
    static engine::Scene* createScene();
    // A habit scene whose play begins at once (no opening picture) with stage
    // `firstStage`, the later stages following as usual: how one stage is started alone.
    // `stages` is the table the scene runs; another than kStages (one with a stage left
    // out, say) outlives the scene.
    static engine::Scene* createSceneFromStage(int firstStage, StageTable stages = kStages);
    static GameHabitCharacter* create();
    static GameHabitCharacter* create(int firstStage, bool withOpening, StageTable stages = kStages);

    bool init() override;
    void gameBegin() override;

    void initGame();
    // Creates the stage of `stageIndex` in its holder, skipping (with a log line) those
    // that cannot be created; `stageIndex` is then the stage created, or kStageCount.
    void makeBg();
    void startInGame();
    void makeBgNext();
    // The habit ending picture; the last stage's holder goes.
    void endGame();

    // HabitFormatDelegate
    void endFormat(HabitFormat* stage) override;
    void cardFormat(engine::SpriteFrame* frame, int number) override;

    // The stage in holder `index` (its child with tag 0), or null.
    HabitFormat* stageAt(int index) const;

    int stageIndex = 0;
    int stageCardCounts[kStageCount] = {4, 4, 6, 3, 4};
    engine::Layer* stageHolders[kStageCount] = {}; // owned by the scene graph; null once gone

    static constexpr int kStageTag = 0;
    static constexpr int kItemSlots = 10;

protected:
    GameHabitCharacter() = default;
    ~GameHabitCharacter() override = default;

private:
    void showStageSlots();

    int _firstStage = 0;
    bool _withOpening = true;
    const StageEntry* _stages = kStages; // not owned
};
