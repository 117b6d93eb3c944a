/*
 * Sets up a table cell as a plain node anchored at its bottom-left corner, so its position names
 * that corner.
 */
#include "engine/scene/TableViewCell.h"

namespace engine {

TableViewCell* TableViewCell::create()
{
    return createAutoreleased<TableViewCell>();
}

bool TableViewCell::init()
{
    if (!Node::init()) {
        return false;
    }
    setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    return true;
}

} // namespace engine
