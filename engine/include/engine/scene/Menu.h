// A layer of menu items that turns touches into presses. A finger that goes down on
// an enabled, visible item claims the touch (and hides it from what lies beneath);
// the item shows its selected picture while the finger stays on it, and its callback
// runs only when the finger is lifted over it. A menu that is hidden, disabled, or
// has a hidden ancestor claims nothing. Like every layer it covers the visible size;
// it starts centred on the screen, so items at (0, 0) sit in the middle.
#pragma once

#include "engine/scene/Layer.h"

#include <vector>

namespace engine {

class EventListenerTouchOneByOne;
class MenuItem;
class Touch;
class Event;

class Menu : public Layer {
public:
    enum class State { WAITING, TRACKING_TOUCH };

    static Menu* create();
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    template <typename... Items> static Menu* create(MenuItem* first, Items*... rest)
    {
        return createWithArray(std::vector<MenuItem*>{first, rest...});
    }
    bool init() override;
    bool initWithArray(const std::vector<MenuItem*>& items);

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    State getState() const { return _state; }

    void alignItemsVertically();
    void alignItemsVerticallyWithPadding(float padding);
    void alignItemsHorizontally();
    void alignItemsHorizontallyWithPadding(float padding);

    void onExit() override;

protected:
    ~Menu() override;

    bool onTouchBegan(Touch* touch, Event* event);
    void onTouchMoved(Touch* touch, Event* event);
    void onTouchEnded(Touch* touch, Event* event);
    void onTouchCancelled(Touch* touch, Event* event);
    MenuItem* getItemForTouch(const Touch* touch) const;
    void setSelectedItem(MenuItem* item);

    bool _enabled = true;
    State _state = State::WAITING;
    MenuItem* _selectedItem = nullptr; // retained while the touch is tracked
    int _trackedTouchId = -1;
};

} // namespace engine
