/*
 * Gathers what the game asks about its surroundings: language, sound, host services and the
 * schedule of the promotion popups. Host questions go through HostBridge, and each one has a
 * fallback here for a host that lacks the method. The popup methods share three stored values, the
 * next index, the time of the last popup and the fixDate of the list they belong to, and write
 * them together so that they stay consistent.
 */
#include "app/Util.h"

#include "app/HostBridge.h"
#include "app/SettingsKeys.h"

#include "engine/store/UserDefault.h"

#include <cstdlib>

using engine::UserDefault;

Util* Util::s_player = nullptr;

Util* Util::getInstance()
{
    if (!s_player) {
        s_player = new Util();
    }
    return s_player;
}

Util::Util()
{
    // Copied from the store once, when the instance is made; sound is on until a setting was
    // saved. ToastBox reads this field and not the store.
    soundOn = UserDefault::getInstance()->getBoolForKey(SettingsKeys::kIsBackSound, true);
}

std::string Util::getLanguage()
{
    // With nothing stored the language is Korean; a stored value other than 1 means English.
    return UserDefault::getInstance()->getIntegerForKey(SettingsKeys::kIsKorean, 1) == 1 ? "korean"
                                                                                         : "english";
}

std::string Util::getOS()
{
    return "android";
}

std::string Util::getPackageID()
{
    return HostBridge::get()->getPackageID().value_or("");
}

int Util::getVersionCode()
{
    return HostBridge::get()->getVersionCodeJni().value_or(kUnknownVersionCode);
}

bool Util::isWifiConnected()
{
    return HostBridge::get()->isWifiConnectedJNI().value_or(false);
}

bool Util::isNetWorkConnected()
{
    // A host that cannot tell counts as online, whereas the Wi-Fi question above falls back to no.
    return HostBridge::get()->isNetWorkConnectedJNI().value_or(true);
}

void Util::move_app(const std::string& packageName)
{
    HostBridge::get()->moveAppStoreJNI(packageName);
}

void Util::openNativeWebView(const std::string& url)
{
    HostBridge::get()->showWebViewJNI(url);
}

void Util::moveEventWebView(const std::string& url)
{
    HostBridge::get()->moveWebView(url);
}

void Util::updateApp()
{
    HostBridge::get()->forceUpdateAppJNI();
    // The store takes over. A write whose commit failed is still pending: this is its
    // last chance.
    UserDefault::getInstance()->flush();
    std::exit(0);
}

void Util::initBanner()
{
    HostBridge::get()->initBannerJNI(useBanner);
}

void Util::initInterstitial()
{
    HostBridge::get()->initInterstitialJNI(useInterstitial);
}

std::string Util::getImageName(const std::string& url)
{
    const size_t png = url.find(".png");
    if (png == std::string::npos) {
        return "";
    }
    // Searches backwards from the ".png", so slashes after it play no part: "a/b/pic.png" gives
    // "pic.png".
    const size_t slash = url.rfind('/', png);
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

bool Util::isTimeToShowPopup()
{
    const float lastShown =
        UserDefault::getInstance()->getFloatForKey(SettingsKeys::kIntervalPopupTime, 0.0f);
    // Hours to milliseconds. With a period of 2 and a last popup at 1000000, serverTime must be
    // greater than 8200000.
    const float period = static_cast<float>(popupPeriod) * 3600000.0f;
    return lastShown + period < serverTime;
}

void Util::savePopupInfo()
{
    UserDefault* store = UserDefault::getInstance();
    // No list date is stored yet: an index that already exists is kept, and only an empty store
    // goes on to be filled.
    if (store->getFloatForKey(SettingsKeys::kPopupSettingTime, -1.0f) < 0.0f) {
        if (store->getIntegerForKey(SettingsKeys::kPopupIndex, -1) >= 0) {
            return;
        }
    } else if (store->getFloatForKey(SettingsKeys::kPopupSettingTime, 0.0f) == fixDate) {
        return;
    }
    // A first start or a list with a new fixDate begins at the first popup, with the last showing
    // set back to 0.
    store->setIntegerForKey(SettingsKeys::kPopupIndex, 0);
    store->setFloatForKey(SettingsKeys::kIntervalPopupTime, 0.0f);
    store->setFloatForKey(SettingsKeys::kPopupSettingTime, fixDate);
    store->flush();
}

void Util::setPopupIndex(int index)
{
    // An index past the end starts over: with 3 popups, 3 is stored as 0. The sign is tested
    // before the cast, which would turn a negative index into a huge one.
    const bool inList = index >= 0 && static_cast<size_t>(index) < popupInfos.size();
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey(SettingsKeys::kPopupIndex, inList ? index : 0);
    store->setFloatForKey(SettingsKeys::kIntervalPopupTime, serverTime);
    store->setFloatForKey(SettingsKeys::kPopupSettingTime, fixDate);
    store->flush();
}

int Util::getPopupIndex()
{
    return UserDefault::getInstance()->getIntegerForKey(SettingsKeys::kPopupIndex, -1);
}

void Util::sendAnalastic(const std::string&, const std::string&, const std::string&) {}
