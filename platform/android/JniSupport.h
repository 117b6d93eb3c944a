// What the library's JNI code shares: local references that delete themselves,
// strings in both directions as real UTF-8, and one call of an activity method by
// name and signature with the lookup, exception and logging rules of JniHostBridge.
#pragma once

#include "HostActivity.h"

#include <jni.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

// A local reference, deleted when it goes out of scope. DeleteLocalRef is one of the
// calls allowed while an exception is pending, so this is safe on every path.
template <typename T> class LocalRef {
public:
    LocalRef() = default;
    LocalRef(JNIEnv* env, T ref) : _env(env), _ref(ref) {}
    LocalRef(LocalRef&& other) noexcept : _env(other._env), _ref(std::exchange(other._ref, nullptr)) {}
    LocalRef& operator=(LocalRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            _env = other._env;
            _ref = std::exchange(other._ref, nullptr);
        }
        return *this;
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    ~LocalRef() { reset(); }

    T get() const { return _ref; }
    explicit operator bool() const { return _ref != nullptr; }

private:
    void reset()
    {
        if (_ref) {
            _env->DeleteLocalRef(_ref);
            _ref = nullptr;
        }
    }

    JNIEnv* _env = nullptr;
    T _ref = nullptr;
};

// Null with an OutOfMemoryError pending when the VM cannot make the string.
jstring newJavaString(JNIEnv* env, const std::string& text);
// Empty with an exception pending when the VM cannot give the characters.
std::optional<std::string> stringFromJava(JNIEnv* env, jstring text);
// Clears the pending exception and says what it was (its toString()).
std::string takeException(JNIEnv* env);

// Calls `invoke` with the activity object that the activity class's getter hands out
// and its `method`, through JniHostBridge::instance(). False, with one log line and no
// exception left pending, when the lookup fails, `invoke` answers false or Java threw.
bool callActivity(const HostMethod& method,
                  const std::function<bool(JNIEnv* env, jobject activity, jmethodID method)>& invoke);
