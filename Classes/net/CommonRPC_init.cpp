// The init reply: a JSON object whose blocks configure the title scene. Every value
// is read defensively: a missing or mistyped value reads as "" or 0, so no reply can
// stop the parser, and a block that is absent leaves the members it would set alone.
// An integer member takes any JSON number with a whole value ("active": 1.0 is 1); a
// fraction reads as 0, and a number beyond the int range saturates at its nearer end
// (a "version_code" of 2^31 is INT_MAX, so the update is still asked for).
//
// The body is checked before the parser sees it: the parser drops the bytes of a
// byte-order mark one by one and takes a NUL for the end of the text, so a cut mark or
// a NUL would let a damaged body pass for a reply. Only one whole mark is allowed.
#include "net/CommonRPC.h"

#include "app/Util.h"

#include "engine/base/Log.h"
#include "engine/net/HttpResponse.h"
#include "engine/store/UserDefault.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

using rapidjson::Value;

namespace {

// The member `key` of `object`, or null when it is absent, null, or `object` is no object.
const Value* find(const Value& object, const char* key)
{
    if (!object.IsObject()) {
        return nullptr;
    }
    const auto found = object.FindMember(key);
    return found == object.MemberEnd() || found->value.IsNull() ? nullptr : &found->value;
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t kByteOrderMarkSize = sizeof kByteOrderMark - 1;

int readInt(const Value& object, const char* key)
{
    const Value* value = find(object, key);
    if (!value || !value->IsNumber()) {
        return 0;
    }
    if (value->IsInt()) {
        return value->GetInt();
    }
    // Every number that is no int is judged as a double: beyond the range the
    // nearer end, inside it only a whole value.
    const double number = value->GetDouble();
    if (number >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (number <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return std::trunc(number) == number ? static_cast<int>(number) : 0;
}

// Any JSON number, as the single-precision float the game keeps server times in.
float readNumber(const Value& object, const char* key)
{
    const Value* value = find(object, key);
    if (!value || !value->IsNumber()) {
        return 0.0f;
    }
    const double number = value->GetDouble();
    if (std::fabs(number) > FLT_MAX) {
        return number > 0 ? INFINITY : -INFINITY;
    }
    return static_cast<float>(number);
}

std::string readString(const Value& object, const char* key)
{
    const Value* value = find(object, key);
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength())
                                      : std::string();
}

// A block the reply carries with at least one member.
bool hasMembers(const Value* block)
{
    return block && block->IsObject() && block->MemberCount() > 0;
}

// A list block's elements; a block of another type is an empty list.
rapidjson::Value::ConstArray elementsOf(const Value& block)
{
    static const Value empty(rapidjson::kArrayType);
    return block.IsArray() ? block.GetArray() : empty.GetArray();
}

} // namespace

void CommonRPC::onHttpInitResultData(engine::HttpClient*, engine::HttpResponse* response)
{
    if (!response || !response->isSucceed()) {
        finish(false);
        return;
    }
    const std::vector<char>& data = *response->getResponseData();
    const std::string body(data.begin(), data.end());
    engine::log(">>>>> %s , RPC_RESULT : %s", "onHttpInitResultData", body.c_str());
    if (body.size() <= 2 || !applyInitReply(body)) {
        finish(false);
        return;
    }
    Util* util = Util::getInstance();
    if (util->useBanner != 0) {
        util->initBanner();
    }
    if (util->useInterstitial != 0) {
        util->initInterstitial();
    }
    requestImageDownload();
}

bool CommonRPC::applyInitReply(const std::string& body)
{
    size_t start = body.compare(0, kByteOrderMarkSize, kByteOrderMark) == 0 ? kByteOrderMarkSize : 0;
    if (start < body.size() && std::memchr(kByteOrderMark, body[start], kByteOrderMarkSize) != nullptr) {
        engine::log("CommonRPC: the init reply starts with a cut byte-order mark; nothing applied");
        return false;
    }
    if (const size_t nul = body.find('\0'); nul != std::string::npos) {
        engine::log("CommonRPC: the init reply holds a NUL at byte %zu; nothing applied", nul);
        return false;
    }
    rapidjson::Document root;
    // Iterative: a deeply nested reply must not exhaust the stack.
    root.Parse<rapidjson::kParseIterativeFlag>(body.data() + start, body.size() - start);
    if (root.HasParseError()) {
        engine::log("CommonRPC: the init reply is not JSON (%s at byte %zu); nothing applied",
                    rapidjson::GetParseError_En(root.GetParseError()), root.GetErrorOffset());
        return false;
    }
    if (!root.IsObject()) {
        engine::log("CommonRPC: the init reply is not a JSON object; nothing applied");
        return false;
    }

    Util* util = Util::getInstance();
    util->popupPeriod = readInt(root, "popup_period");
    util->reviewPeriod = readInt(root, "review_period");
    util->serverTime = readNumber(root, "time");

    if (const Value* status = find(root, "status_info")) {
        util->useBanner = readInt(*status, "use_banner");
        util->useInterstitial = readInt(*status, "use_interstitial");
        util->latestVersionCode = readInt(*status, "version_code");
        util->activeStatus = readInt(*status, "active");
        util->serverLanguage = find(*status, "language") ? readString(*status, "language") : "korean";
    }

    const Value* youtube = find(root, "youtube_info");
    if (hasMembers(youtube)) {
        util->youtubeLink = readString(*youtube, "link");
        util->youtubeImage = readString(*youtube, "img");
        if (!util->youtubeImage.empty()) {
            imageQueue.push_back(util->youtubeImage);
        }
    }

    const Value* more = find(root, "more_info");
    if (hasMembers(more)) {
        util->moreViewOrder = readInt(*more, "view_order");
        util->morePackage = readString(*more, "package");
        util->moreAppleId = find(*more, "apple_id") ? readString(*more, "apple_id") : util->morePackage;
        util->moreIcon = readString(*more, "icon");
        if (!util->moreIcon.empty()) {
            imageQueue.push_back(util->moreIcon);
        }
    }

    if (const Value* events = find(root, "event_info")) {
        util->eventInfos.clear();
        engine::UserDefault* store = engine::UserDefault::getInstance();
        for (const Value& element : elementsOf(*events)) {
            EventInfo event;
            event.tblKey = readString(element, "tbl_key");
            event.eventName = readString(element, "event_name");
            event.interval = readNumber(element, "interval");
            event.eventLink = readString(element, "event_link");
            event.imgUrl = readString(element, "img_url");
            event.btnText = readString(element, "btn_text");
            event.fixDate = readNumber(element, "fix_date");
            if (util->fixDate == 0.0f) {
                util->fixDate = event.fixDate;
            }
            if (event.imgUrl.empty()) {
                continue;
            }
            imageQueue.push_back(event.imgUrl);
            const float hiddenUntil = store->getFloatForKey(event.hideUntilKey().c_str(), 0.0f);
            if (hiddenUntil <= 0.0f || util->serverTime > hiddenUntil) {
                util->eventInfos.push_back(std::move(event));
            }
        }
    }

    if (const Value* popups = find(root, "popup_list")) {
        util->popupInfos.clear();
        for (const Value& element : elementsOf(*popups)) {
            PopupInfo popup;
            popup.viewOrder = readInt(element, "view_order");
            popup.package = readString(element, "package");
            popup.imgUrl = readString(element, "img_url");
            popup.img = readString(element, "img");
            popup.imgText = readString(element, "img_text");
            popup.appleId = find(element, "apple_id") ? readString(element, "apple_id") : popup.package;
            popup.fixDate = readNumber(element, "fix_date");
            if (util->fixDate == 0.0f) {
                util->fixDate = popup.fixDate;
            }
            if (popup.img.empty() || popup.imgUrl.empty()) {
                continue;
            }
            // The popup finds its picture by this name, so it must stay in the writable directory.
            if (!cachedImagePath(popup.img).empty()) {
                imageQueue.push_back(popup.imgUrl + popup.img);
            } else {
                engine::log("CommonRPC: promotion picture \"%s\" is not a plain file name; not fetched",
                            popup.img.c_str());
            }
            util->popupInfos.push_back(std::move(popup));
        }
    }

    if (!util->popupInfos.empty()) {
        util->savePopupInfo();
    }
    return true;
}
