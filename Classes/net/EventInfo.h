// One event popup of the server's init reply: which event, how long it stays hidden
// once dismissed, its page, its picture and its button text. Copyable and movable
// member-wise.
#pragma once

#include <string>

class EventInfo {
public:
    std::string tblKey;    // the event's identity in its hide-until setting
    std::string eventName; // the name the event reports carry
    float interval = 0.0f; // how long it stays hidden after it was dismissed, in server time units
    std::string eventLink; // the page of the popup's action button
    std::string imgUrl;    // full address of the popup picture
    std::string btnText;   // the action button's label
    float fixDate = 0.0f;  // version stamp, part of the hide-until setting key

    // The float setting holding the server time until which the event stays hidden:
    // "event_%s_%f" with tblKey and fixDate.
    std::string hideUntilKey() const;
};
