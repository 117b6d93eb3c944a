/*
 * Lets a group of items be pressed by one touch at a time and lays them out in a column or a row.
 * A touch that lands on an item starts the tracking, moves shift the selection to the item under
 * the finger, and lifting the finger activates the selected one. The state, the tracked touch id
 * and the retained selected item belong together: ending, cancelling or leaving the stage resets
 * all three.
 */
#include "engine/scene/Menu.h"

#include "engine/scene/EventDispatcher.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/SceneHost.h"
#include "engine/scene/Touch.h"

#include <algorithm>

namespace engine {

Menu* Menu::create()
{
    return createWithArray({});
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items)
{
    return createAutoreleasedWith<Menu>([&](Menu* menu) { return menu->initWithArray(items); });
}

bool Menu::init()
{
    return initWithArray({});
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items)
{
    if (!Layer::init()) {
        return false;
    }
    const Size size = SceneHost::get()->getVisibleSize();
    // The align methods place items around the local point (0, 0), so the menu is moved to the
    // middle of the visible area.
    setPosition(Vec2(size.width / 2, size.height / 2));
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    int z = 0;
    for (MenuItem* item : items) {
        // Null entries are skipped without using up a z-order: {a, null, b} gives a 0 and b 1.
        if (item) {
            addChild(item, z++);
        }
    }

    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    listener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

Menu::~Menu()
{
    setSelectedItem(nullptr);
}

void Menu::setSelectedItem(MenuItem* item)
{
    // Retains the new item before releasing the old one, so setting the same item again cannot
    // drop its last reference.
    if (item) {
        item->retain();
    }
    if (_selectedItem) {
        _selectedItem->release();
    }
    _selectedItem = item;
}

MenuItem* Menu::getItemForTouch(const Touch* touch) const
{
    const Vec2 location = touch->getLocation();
    // Topmost first.
    for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) {
            continue;
        }
        const Vec2 local = item->convertToNodeSpace(location);
        const Size size = item->getContentSize();
        if (Rect(0, 0, size.width, size.height).containsPoint(local)) {
            return item;
        }
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event*)
{
    // While one finger is tracked, a second one is refused here.
    if (_state != State::WAITING || !_visible || !_enabled) {
        return false;
    }
    // The menu's own flag was tested above, but a hidden ancestor hides the menu too, so the chain
    // is followed up to the root.
    for (const Node* n = _parent; n; n = n->getParent()) {
        if (!n->isVisible()) {
            return false;
        }
    }
    MenuItem* item = getItemForTouch(touch);
    if (!item) {
        return false;
    }
    _state = State::TRACKING_TOUCH;
    _trackedTouchId = touch->getId();
    setSelectedItem(item);
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*)
{
    if (_state != State::TRACKING_TOUCH || touch->getId() != _trackedTouchId) {
        return;
    }
    MenuItem* item = getItemForTouch(touch);
    // Also true when the finger stays off the items, where both pointers are null.
    if (item == _selectedItem) {
        return;
    }
    if (_selectedItem) {
        _selectedItem->unselected();
    }
    setSelectedItem(item);
    // Null once the finger has slid off the items; lifting it then activates nothing.
    if (_selectedItem) {
        _selectedItem->selected();
    }
}

void Menu::onTouchEnded(Touch* touch, Event*)
{
    if (_state != State::TRACKING_TOUCH || touch->getId() != _trackedTouchId) {
        return;
    }
    // The callback may remove this menu; keep it and the item alive until done.
    retain();
    // The press is closed before the callback runs, so an onExit() caused by it finds nothing left
    // to unselect or release. The reference held by _selectedItem passes to `item` and is released
    // below.
    _state = State::WAITING;
    _trackedTouchId = -1;
    MenuItem* item = _selectedItem;
    _selectedItem = nullptr;
    if (item) {
        item->unselected();
        item->activate();
        item->release();
    }
    release();
}

void Menu::onTouchCancelled(Touch* touch, Event*)
{
    if (_state != State::TRACKING_TOUCH || touch->getId() != _trackedTouchId) {
        return;
    }
    if (_selectedItem) {
        _selectedItem->unselected();
    }
    setSelectedItem(nullptr);
    _state = State::WAITING;
    _trackedTouchId = -1;
}

void Menu::onExit()
{
    // Ends a press cut short by leaving the stage; a state left at TRACKING_TOUCH would make
    // onTouchBegan() refuse new touches.
    if (_state == State::TRACKING_TOUCH) {
        if (_selectedItem) {
            _selectedItem->unselected();
        }
        setSelectedItem(nullptr);
        _state = State::WAITING;
        _trackedTouchId = -1;
    }
    Layer::onExit();
}

namespace {

// Keeps the order of the children, so the layout follows z-order and then order of arrival. Hidden
// items are kept and take up room.
std::vector<Node*> itemsOf(const std::vector<Node*>& children)
{
    std::vector<Node*> items;
    for (Node* child : children) {
        if (dynamic_cast<MenuItem*>(child)) {
            items.push_back(child);
        }
    }
    return items;
}

} // namespace

void Menu::alignItemsVertically()
{
    alignItemsVerticallyWithPadding(5.0f);
}

void Menu::alignItemsVerticallyWithPadding(float padding)
{
    const std::vector<Node*> items = itemsOf(_children);
    // The loop adds one padding per item, one more than there are gaps, hence the negative start.
    // Two items 40 high with padding 5 give -5 + 45 + 45 = 85.
    float height = -padding;
    for (Node* item : items) {
        height += item->getContentSize().height * item->getScaleY() + padding;
    }
    // Starts at the top edge and works down. In the same example y is 42.5, and the items land at
    // 22.5 and -22.5.
    float y = height / 2.0f;
    for (Node* item : items) {
        const float h = item->getContentSize().height * item->getScaleY();
        item->setPosition(0.0f, y - h / 2.0f);
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontally()
{
    alignItemsHorizontallyWithPadding(5.0f);
}

void Menu::alignItemsHorizontallyWithPadding(float padding)
{
    const std::vector<Node*> items = itemsOf(_children);
    float width = -padding;
    for (Node* item : items) {
        width += item->getContentSize().width * item->getScaleX() + padding;
    }
    // Starts at the left edge and works right, so the first item ends up leftmost.
    float x = -width / 2.0f;
    for (Node* item : items) {
        const float w = item->getContentSize().width * item->getScaleX();
        item->setPosition(x + w / 2.0f, 0.0f);
        x += w + padding;
    }
}

} // namespace engine
