// The privacy consent scene of the first start: two required agreements (the terms of
// service, the collection and use of personal information), each a row that toggles
// its check mark when tapped and has a button that opens its page in the host's web
// view, and an accept button enabled only while both rows are checked. Accepting
// stores the consent at once, fades to black and goes on to the title scene. The
// language is chosen once, at creation, from the setting "is_korean".
//
// Ownership: `createScene` puts the layer alone in a new scene, which owns it. How it
// fails: a missing picture or font is reported by the caches and leaves that part
// out; the scene still works. After accepting, the rows and the accept button do
// nothing. The back key does nothing here. Main thread only.
#pragma once

#include "engine/scene/Layer.h"

namespace engine {
class Menu;
class MenuItemSprite;
class Node;
class Ref;
class Scene;
} // namespace engine

class PrivacyPopupScene : public engine::Layer {
public:
    // Children of the panel, and buttons of `privacyMenu`, by tag.
    static constexpr int kPanelTag = 1;
    static constexpr int kRow1ButtonTag = 2;
    static constexpr int kRow2ButtonTag = 3;
    static constexpr int kRow1CheckTag = 4;
    static constexpr int kRow2CheckTag = 5;
    static constexpr int kTermsButtonTag = 6;
    static constexpr int kPrivacyButtonTag = 7;
    static constexpr int kAcceptTag = 8;
    static constexpr int kRow1HighlightTag = 9;
    static constexpr int kRow2HighlightTag = 10;

    static engine::Scene* createScene();
    static PrivacyPopupScene* create();
    bool init() override;

    void setUi();
    void setMenu();
    void menuButtonCallbacks(engine::Ref* sender);
    void clickTermBox(int tag);
    void clickViewBox(int page);
    void clickAcceptButton();
    bool isCheckEnable();
    bool isAccepted() const { return _accepted; }

    engine::Menu* privacyMenu = nullptr; // on the panel

protected:
    ~PrivacyPopupScene() override = default;

private:
    engine::Node* panel() const;
    engine::MenuItemSprite* acceptButton() const;
    // The accept button's pictures for the rows' state.
    void showAcceptPictures(bool bothChecked);

    bool _korean = true;
    bool _accepted = false;
};
