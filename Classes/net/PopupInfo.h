// One promotion popup of the server's init reply: the promoted app, the picture and
// its caption. The picture is downloaded from `imgUrl` followed by `img`.
#pragma once

#include <string>

class PopupInfo {
public:
    int viewOrder = 0;
    std::string package; // the promoted app: store target and report target
    std::string appleId;
    std::string imgText; // caption drawn over the picture
    std::string imgUrl;  // base address of the picture
    std::string img;     // file name of the picture
    float fixDate = 0.0f;
};
