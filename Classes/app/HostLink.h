// Which addresses and package names may be handed to the host. The init reply comes
// over plain HTTP, so anyone on the same network can rewrite its event and video
// links and its package names; the host's web view opens whatever it is given,
// a "javascript:", "file:", "content:" or "intent:" address included, and those can
// read the app's files or start other apps. The game therefore passes on only web
// addresses (http and https) and package names of the form Android gives them.
//
// How it fails: a refused value is logged, once per call, with what it was for and
// why; the caller then drops the host call and goes on (its report still goes out).
// Stateless; any thread.
#pragma once

#include <string>

class HostLink {
public:
    // An http or https address with a host ("HTTPS://Example.org:8080/a?b" is one).
    // Not: another scheme, no host, spaces or control characters anywhere.
    static bool isWebAddress(const std::string& url);
    // Two or more dot-separated segments of letters, digits and underscores, none
    // starting with a digit ("org.storygame.demo_2").
    static bool isPackageName(const std::string& name);

    // The same checks, logging a refusal as "HostLink: dropped the <what> ...".
    static bool checkWebAddress(const std::string& url, const char* what);
    static bool checkPackageName(const std::string& name, const char* what);
};
