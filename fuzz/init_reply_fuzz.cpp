// The init reply parser on arbitrary bodies: it must never crash, and what it keeps
// must hold the rules the title scene relies on.
#include "FuzzSupport.h"

#include "app/Util.h"
#include "net/CommonRPC.h"

#include "engine/store/UserDefault.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::prepareWritableFolder("fuzz-init-reply");
    // Hidden events, so the hide-until rule has something to decide.
    engine::UserDefault* store = engine::UserDefault::getInstance();
    store->setFloatForKey("event_1_0.000000", 1000.0f);
    store->setFloatForKey("event_e1_7.000000", 5000.0f);
    store->flush();
    CommonRPC::_instance = new CommonRPC();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CommonRPC* rpc = CommonRPC::_instance;
    Util* util = Util::getInstance();
    const bool applied = rpc->applyInitReply(std::string(reinterpret_cast<const char*>(data), size));
    if (applied) {
        for (const std::string& url : rpc->imageQueue) {
            if (url.empty()) {
                fuzzing::fail("an empty picture address was queued");
            }
        }
        for (const EventInfo& event : util->eventInfos) {
            if (event.imgUrl.empty()) {
                fuzzing::fail("an event without a picture was listed");
            }
        }
        for (const PopupInfo& popup : util->popupInfos) {
            if (popup.img.empty() || popup.imgUrl.empty()) {
                fuzzing::fail("a promotion without a picture was listed");
            }
        }
    } else if (!rpc->imageQueue.empty()) {
        fuzzing::fail("a rejected reply queued pictures");
    }
    rpc->imageQueue.clear();
    util->eventInfos.clear();
    util->popupInfos.clear();
    return 0;
}
