/*
 * Keeps string settings in one map that is filled in layers: the constructor writes the table of
 * defaults, and a load lays the string members of a JSON file over them. Both load methods first
 * assign a fresh default object to this one, so a load drops what set stored earlier. Overrides
 * therefore have to follow the first getInstance call, which does the loading.
 */
#include "app/AppConfig.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace {

// The demo server, which the desktop program runs on loopback unless told of another.
constexpr const char* kLoopbackServer = "http://127.0.0.1:8765";

struct Default {
    const char* key;
    const char* path; // after the loopback server's address
};

constexpr Default kDefaults[] = {
    {AppConfig::kInitServer, ""},
    {AppConfig::kReportServer, ""},
    {AppConfig::kCdnBase, "/cdn"},
    {AppConfig::kSslVersionPage, "/cdn/ssl/version.txt"},
    {AppConfig::kSslBundle, "/cdn/ssl/ssl.zip"},
    {AppConfig::kPrivacyPageKorean, "/policy/privacy_ko.html"},
    {AppConfig::kPrivacyPageEnglish, "/policy/privacy_en.html"},
    {AppConfig::kTermsPageKorean, "/policy/terms_ko.html"},
    {AppConfig::kTermsPageEnglish, "/policy/terms_en.html"},
};

} // namespace

AppConfig* AppConfig::s_instance = nullptr;

AppConfig* AppConfig::getInstance()
{
    if (!s_instance) {
        s_instance = new AppConfig();
        s_instance->loadFromAssets();
    }
    return s_instance;
}

void AppConfig::destroyInstance()
{
    // Pointers handed out earlier dangle after this; with no instance the delete does nothing.
    delete s_instance;
    s_instance = nullptr;
}

AppConfig::AppConfig()
{
    // An empty path leaves the bare server address; kCdnBase gets that address followed by /cdn.
    for (const Default& entry : kDefaults) {
        _values[entry.key] = std::string(kLoopbackServer) + entry.path;
    }
}

void AppConfig::loadFromAssets()
{
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string path = files->fullPathForFilename(kFileName);
    if (path.empty()) {
        *this = AppConfig();
        engine::log("AppConfig: no %s in the asset folder; using the loopback defaults (%s)", kFileName,
                    kLoopbackServer);
        return;
    }
    loadFromText(files->getStringFromFile(path), path);
}

void AppConfig::loadFromText(const std::string& text, const std::string& fileName)
{
    *this = AppConfig();
    rapidjson::Document document;
    // The iterative flag spares the call stack, so deeply nested input cannot exhaust it; the
    // other flag rejects text that is not valid UTF-8.
    document.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(text.c_str(),
                                                                                           text.size());
    if (document.HasParseError()) {
        engine::log("AppConfig: %s is not JSON (%s at byte %zu); using the defaults", fileName.c_str(),
                    rapidjson::GetParseError_En(document.GetParseError()), document.GetErrorOffset());
        return;
    }
    // A bare array or number parses without error, but GetObject below may only be called on an
    // object.
    if (!document.IsObject()) {
        engine::log("AppConfig: %s does not hold a JSON object; using the defaults", fileName.c_str());
        return;
    }
    for (const auto& member : document.GetObject()) {
        // Passing the length keeps a zero byte inside a name or value; a name that occurs twice
        // ends with its later string.
        const std::string key(member.name.GetString(), member.name.GetStringLength());
        if (member.value.IsString()) {
            _values[key].assign(member.value.GetString(), member.value.GetStringLength());
        } else {
            engine::log("AppConfig: %s: \"%s\" is not a string; skipped", fileName.c_str(), key.c_str());
        }
    }
}

std::string AppConfig::get(const std::string& key) const
{
    // A stored empty string and an unknown key look alike to the caller.
    const auto found = _values.find(key);
    return found == _values.end() ? std::string() : found->second;
}
