// The game's configuration: the base addresses of the RPC server (init request and
// reports), the CDN, the certificate bundle's version page and archive, and the
// policy pages. The one instance (getInstance) reads "config.json" from the asset
// search path on first use, over built-in defaults that point at the demo server on
// loopback; the desktop program then applies its command-line overrides with set.
// Every string member of the file is kept under its own name.
//
// How it fails: a missing file, a file that is not a JSON object, or a member that is
// not a string gives one debug-log line naming the file and the reason; the defaults
// (and every member that could be read) stay in force. Never throws. Main thread only.
#pragma once

#include <map>
#include <string>

class AppConfig {
public:
    static constexpr const char* kFileName = "config.json";

    static constexpr const char* kInitServer = "initServer";     // init request base address
    static constexpr const char* kReportServer = "reportServer"; // report base address
    static constexpr const char* kCdnBase = "cdnBase";
    static constexpr const char* kSslVersionPage = "sslVersionPage"; // certificate bundle version text
    static constexpr const char* kSslBundle = "sslBundle";           // certificate bundle archive
    static constexpr const char* kPrivacyPageKorean = "privacyPageKorean";
    static constexpr const char* kPrivacyPageEnglish = "privacyPageEnglish";
    static constexpr const char* kTermsPageKorean = "termsPageKorean";
    static constexpr const char* kTermsPageEnglish = "termsPageEnglish";

    // The one instance; the first call loads the file from the asset search path.
    static AppConfig* getInstance();
    // Forgets the instance; the next getInstance loads again (tests, a new asset folder).
    static void destroyInstance();

    // The defaults alone.
    AppConfig();

    // The defaults with `text`, the content of `fileName` (named in log lines), over them.
    void loadFromText(const std::string& text, const std::string& fileName);
    // The defaults with "config.json" of the asset search path over them.
    void loadFromAssets();

    // The value, or "" for an unknown key.
    std::string get(const std::string& key) const;
    void set(const std::string& key, const std::string& value) { _values[key] = value; }
    const std::map<std::string, std::string>& values() const { return _values; }

private:
    static AppConfig* s_instance;
    std::map<std::string, std::string> _values;
};
