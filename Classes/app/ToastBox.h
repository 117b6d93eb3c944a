// The modal message dialog: a dimmed full-screen layer with a panel holding one
// message and one or two buttons. While it is shown nothing beneath it can be
// touched. A press plays the click sound (when sound is on), reports the button's
// index (0 left or only, 1 right) to `onButton`, or else to `delegate`, and removes
// the dialog with cleanup. A dialog removed by its owner reports nothing.
//
// Ownership: the constructor builds the dialog and hands it to the autorelease pool,
// like `create`; the caller adds it to a scene, which keeps it until the press. A
// missing picture or font is reported by the caches and leaves that part out.
#pragma once

#include "engine/scene/Layer.h"

#include <functional>
#include <string>

namespace engine {
class Label;
class MenuItemImage;
class Node;
} // namespace engine

class ToastBox;

class ToastBoxDelegate {
public:
    virtual ~ToastBoxDelegate() = default;
    virtual void clickedButtonAtIndex(ToastBox* box, int index) = 0;
};

class ToastBox : public engine::Layer {
public:
    using ButtonCallback = std::function<void(ToastBox*, int)>;

    // An empty `button1` makes a one-button dialog. With `popIn` the panel grows into view.
    ToastBox(const ButtonCallback& onButton, const std::string& message, const std::string& button0,
             const std::string& button1, bool popIn);
    static ToastBox* create(const ButtonCallback& onButton, const std::string& message,
                            const std::string& button0, const std::string& button1, bool popIn);

    // Builds the dialog's nodes; the title is not shown (every dialog passes an empty one).
    void setContents(const std::string& title, const std::string& message, const std::string& button0,
                     const std::string& button1);
    // The click handler of both buttons.
    void menuButtonCallback(engine::Ref* button);

    ToastBoxDelegate* delegate = nullptr; // not owned; used when `onButton` is empty
    ButtonCallback onButton;
    bool popIn = false;

    // Children of the dialog and of its panel, for those who look at it.
    static constexpr int kDimTag = 100;
    static constexpr int kPanelTag = 101;
    static constexpr int kMessageTag = 102;
    static constexpr int kButtonMenuTag = 103;
    static constexpr int kSwallowMenuCount = 8;

    static constexpr float kMessageFontSize = 25.0f;
    static constexpr float kButtonFontSize = 23.0f;
    static constexpr float kWrapWidth = 600.0f;

protected:
    ~ToastBox() override = default;

private:
    engine::MenuItemImage* makeButton(const std::string& text, int tag, bool shiftPressed);
};
