// The dimmed layer every popup of the title scene (and its loading overlay) lies on:
// black at opacity 100 over the whole window, holding eight menus of one empty item
// of its size each. A menu tracks one finger, so eight of them keep every finger of a
// hand off the scene beneath; what is added above the cover is asked first.
//
// Ownership: autoreleased, like `create`; the caller adds it. Never null.
#pragma once

namespace engine {
class LayerColor;
}

namespace PopupCover {

constexpr int kBlockerCount = 8;

engine::LayerColor* create();

} // namespace PopupCover
