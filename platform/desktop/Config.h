// The program's configuration: the server, report and CDN base addresses and the
// policy pages, read from "config.json" in the asset folder and overridable from the
// command line. Every member of the file is kept under its own name, as text (a
// number or flag as its JSON text), over the built-in defaults, which point at the
// demo server on loopback. Values that are neither text, number nor flag are skipped.
//
// How it fails: a missing file, a file that is not a JSON object, or a member that is
// skipped gives one debug-log line naming the file and the reason; the defaults (and
// the members that could be read) stay in force. Never throws.
#pragma once

#include <map>
#include <string>

namespace desktop {

class Config {
public:
    static constexpr const char* kFileName = "config.json";

    // The keys the program knows of; a file may bring others.
    static constexpr const char* kInitServer = "initServer";
    static constexpr const char* kReportServer = "reportServer";
    static constexpr const char* kCdnBase = "cdnBase";
    static constexpr const char* kSslVersionPage = "sslVersionPage";
    static constexpr const char* kSslBundle = "sslBundle";
    static constexpr const char* kPrivacyPageKorean = "privacyPageKorean";
    static constexpr const char* kPrivacyPageEnglish = "privacyPageEnglish";
    static constexpr const char* kTermsPageKorean = "termsPageKorean";
    static constexpr const char* kTermsPageEnglish = "termsPageEnglish";
    // What the desktop host puts in front of a package name to show its store page.
    static constexpr const char* kStorePage = "storePage";

    // The defaults alone.
    Config();

    // The defaults with "config.json" from the asset search path over them.
    static Config loadFromAssets();
    // The defaults with `text`, the content of the file `fileName` (named in log lines), over them.
    static Config parse(const std::string& text, const std::string& fileName);

    // The value, or "" when the key is unknown.
    std::string get(const std::string& key) const;
    bool has(const std::string& key) const { return _values.count(key) != 0; }
    void set(const std::string& key, const std::string& value) { _values[key] = value; }
    const std::map<std::string, std::string>& values() const { return _values; }
    // The keys, in byte order, separated by ", ".
    std::string keyList() const;

    // Every value as one JSON object of texts, keys in byte order.
    std::string toJson() const;

private:
    std::map<std::string, std::string> _values;
};

} // namespace desktop
