/*
 * Parses a whole JSON file and copies chosen string members into the caller's strings, checking
 * text, syntax and root object before it touches any of them.
 */
#include "story/TextResource.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

bool TextResource::read(const std::string& file, const Members& members)
{
    const std::string text = engine::FileUtils::getInstance()->getStringFromFile(file);
    if (text.empty()) {
        engine::log("TextResource: '%s' is empty or cannot be read; the texts stay as they were",
                    file.c_str());
        return false;
    }
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) {
        engine::log("TextResource: '%s' is not JSON (%s at byte %zu); the texts stay as they were",
                    file.c_str(), rapidjson::GetParseError_En(doc.GetParseError()), doc.GetErrorOffset());
        return false;
    }
    if (!doc.IsObject()) {
        engine::log("TextResource: '%s' holds no object; the texts stay as they were", file.c_str());
        return false;
    }
    for (const auto& [name, out] : members) {
        // A missing name gives MemberEnd, which must be ruled out before value is read.
        const auto member = doc.FindMember(name);
        if (member != doc.MemberEnd() && member->value.IsString()) {
            // The explicit length keeps a text whole even if it holds an escaped zero character,
            // where a plain C string would end.
            out->assign(member->value.GetString(), member->value.GetStringLength());
        } else {
            out->clear();
        }
    }
    return true;
}
