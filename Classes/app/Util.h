// The shared services object: one per process (`Util::s_player`), created on first
// use and kept until the process ends. It caches the sound setting, carries what
// scenes hand to each other (the current game scene, the character number, the
// server's init data), decides when a promotion popup may show, and wraps the host's
// services in plain operations with their fallbacks. Main thread only.
#pragma once

#include "net/EventInfo.h"
#include "net/PopupInfo.h"

#include <string>
#include <vector>

class GameScene;

class Util {
public:
    static Util* s_player;
    // The one instance, created on first use.
    static Util* getInstance();

    Util();

    bool soundOn = true;
    int characterNumber = 0;
    GameScene* currentGameScene = nullptr; // not owned; read only while a game scene runs

    // The server's init data.
    std::vector<PopupInfo> popupInfos;
    std::vector<EventInfo> eventInfos;
    int useBanner = 0;
    int useInterstitial = 0;
    std::string serverLanguage;
    int latestVersionCode = 0;
    int activeStatus = 0;
    std::string youtubeLink;
    std::string youtubeImage;
    int moreViewOrder = 0;
    std::string morePackage;
    std::string moreAppleId;
    std::string moreIcon;
    int popupPeriod = 0; // hours
    int reviewPeriod = 0;
    float serverTime = 0.0f; // milliseconds
    float fixDate = 0.0f;

    // "korean" when the setting "is_korean" is 1 (or absent), else "english".
    std::string getLanguage();
    std::string getOS();
    std::string getPackageID();
    int getVersionCode();
    bool isWifiConnected();
    bool isNetWorkConnected();

    void move_app(const std::string& packageName);
    void openNativeWebView(const std::string& url);
    void moveEventWebView(const std::string& url);
    // Asks the host to open the store for an update, then ends the process with code 0.
    [[noreturn]] void updateApp();

    void initBanner();
    void initInterstitial();

    // The file name a downloaded picture is cached under: what follows the last "/"
    // before the first ".png" of the address, to its end; the whole address when no "/"
    // comes before it; empty without ".png".
    static std::string getImageName(const std::string& url);

    bool isTimeToShowPopup();
    void savePopupInfo();
    void setPopupIndex(int index);
    int getPopupIndex();

    void sendAnalastic(const std::string& category, const std::string& action, const std::string& label);

    // When a host cannot tell its version: high, so that a missing host method never
    // locks the player out behind a forced update.
    static constexpr int kUnknownVersionCode = 0x7fffffff;
};
