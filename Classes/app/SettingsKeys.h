// Every key of the persistent key-value store, in one table. Each writer flushes the
// store right after writing.
#pragma once

namespace SettingsKeys {

constexpr const char* kIsKorean = "is_korean";                    // int, 1: Korean texts and pages
constexpr const char* kIsCheckPrivacy = "isCheckPrivacy";         // bool, the privacy consent was given
constexpr const char* kIsBackSound = "isBackSound";               // bool, sound on
constexpr const char* kGameKey = "gameKey";                       // string, "christmasZilo": seasonal music
constexpr const char* kPopupIndex = "popup_index";                // int, next promotion popup
constexpr const char* kIntervalPopupTime = "interval_popup_time"; // float, server time of the last popup
constexpr const char* kPopupSettingTime = "popup_setting_time";   // float, fixDate of the popup list
constexpr const char* kEventHideUntilFormat = "event_%s_%f";      // float, per event: hidden until
constexpr const char* kCurrentSslVersion = "current_ssl_version"; // string, installed certificate bundle

} // namespace SettingsKeys
