/*
 * Builds a sorted map of text settings in layers, where a later write to a key replaces the
 * earlier one. The constructor lays down the built-in values, and parse() starts from such an
 * object and writes the file's members over it. loadFromAssets() finds the file and hands its text
 * to parse(). DesktopApp then sets command-line values on the result before copying the whole map
 * into AppConfig. Since the map is ordered by key, keyList() and toJson() come out the same
 * whatever order the keys were set in.
 */
#include "desktop/Config.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace desktop {
namespace {

// The demo server, which the program runs on loopback unless told of another.
constexpr const char* kDemoServer = "http://127.0.0.1:8765";

struct Default {
    const char* key;
    const char* path; // after the demo server's address
};

// Paths start with "/" because they are joined directly to an address that has no trailing slash;
// an empty path gives the bare address.
constexpr Default kDefaults[] = {
    {Config::kInitServer, ""},
    {Config::kReportServer, ""},
    {Config::kCdnBase, "/cdn"},
    {Config::kSslVersionPage, "/cdn/ssl/version.txt"},
    {Config::kSslBundle, "/cdn/ssl/ssl.zip"},
    {Config::kPrivacyPageKorean, "/policy/privacy_ko.html"},
    {Config::kPrivacyPageEnglish, "/policy/privacy_en.html"},
    {Config::kTermsPageKorean, "/policy/terms_ko.html"},
    {Config::kTermsPageEnglish, "/policy/terms_en.html"},
};
// The store's own link form, which needs no address of ours.
constexpr const char* kDefaultStorePage = "market://details?id=";

// A scalar member as text; false for arrays, objects and null.
bool scalarText(const rapidjson::Value& value, std::string* out)
{
    if (value.IsString()) {
        out->assign(value.GetString(), value.GetStringLength());
        return true;
    }
    // Numbers are written out anew from the parsed value, so 1.50 in the file becomes "1.5"; true
    // becomes "true".
    if (value.IsBool() || value.IsNumber()) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        value.Accept(writer);
        out->assign(buffer.GetString(), buffer.GetSize());
        return true;
    }
    return false;
}

} // namespace

Config::Config()
{
    for (const Default& entry : kDefaults) {
        _values[entry.key] = std::string(kDemoServer) + entry.path;
    }
    // Kept out of the table because the loop above would put the demo server's address in front of
    // it.
    _values[kStorePage] = kDefaultStorePage;
}

Config Config::loadFromAssets()
{
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string path = files->fullPathForFilename(kFileName);
    if (path.empty()) {
        engine::log("Config: no %s in the asset folder; using the defaults (demo server on %s)", kFileName,
                    kDemoServer);
        return Config();
    }
    return parse(files->getStringFromFile(kFileName), path);
}

Config Config::parse(const std::string& text, const std::string& fileName)
{
    Config config;
    rapidjson::Document document;
    // With this flag, malformed UTF-8 inside a string is a parse error too, so one bad byte
    // discards the whole file, not just its member.
    document.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
    if (document.HasParseError()) {
        engine::log("Config: %s is not JSON (%s at byte %zu); using the defaults", fileName.c_str(),
                    rapidjson::GetParseError_En(document.GetParseError()), document.GetErrorOffset());
        return config;
    }
    if (!document.IsObject()) {
        engine::log("Config: %s does not hold a JSON object; using the defaults", fileName.c_str());
        return config;
    }
    for (const auto& member : document.GetObject()) {
        const std::string key(member.name.GetString(), member.name.GetStringLength());
        std::string value;
        if (scalarText(member.value, &value)) {
            // A key the program does not know is added as well, which makes has() true for it and
            // lets --config override it. If a key occurs twice, the last one wins.
            config._values[key] = value;
        } else {
            engine::log("Config: %s: \"%s\" is not a text, number or flag; skipped", fileName.c_str(),
                        key.c_str());
        }
    }
    return config;
}

std::string Config::get(const std::string& key) const
{
    // Uses find() because operator[] would insert the missing key and is not available on a const
    // map.
    const auto found = _values.find(key);
    return found == _values.end() ? std::string() : found->second;
}

std::string Config::keyList() const
{
    std::string list;
    for (const auto& entry : _values) {
        list += (list.empty() ? "" : ", ") + entry.first;
    }
    return list;
}

std::string Config::toJson() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [key, value] : _values) {
        writer.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
        // Values are written as JSON strings whatever they were in the file: 5 comes out as "5".
        writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace desktop
