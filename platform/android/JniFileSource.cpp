/*
 * Answers the engine's asset questions by calling one method of the host activity for each through
 * callActivity; the lambdas pass the name as a Java string and hand results out through captured
 * variables.
 */
#include "JniFileSource.h"

#include "JniSupport.h"

#include "engine/base/Log.h"

using engine::log;

namespace {

// The host's answers of assetKindJni.
constexpr jint kHostMissing = 0;
constexpr jint kHostFile = 1;
constexpr jint kHostDirectory = 2;

} // namespace

engine::FileSource::Kind JniFileSource::kind(const std::string& name) const
{
    // This starting value is what the switch sees when the lookup fails and the lambda never runs,
    // so the asset counts as missing.
    jint answer = kHostMissing;
    callActivity(HostActivity::kAssetKind, [&](JNIEnv* env, jobject activity, jmethodID method) {
        const LocalRef<jstring> argument(env, newJavaString(env, name));
        if (!argument) {
            return false;
        }
        answer = env->CallIntMethod(activity, method, argument.get());
        return true;
    });
    switch (answer) {
    case kHostFile:
        return Kind::File;
    case kHostDirectory:
        return Kind::Directory;
    default:
        return Kind::Missing;
    }
}

bool JniFileSource::read(const std::string& name, std::vector<unsigned char>* out) const
{
    out->clear();
    bool served = false;
    const bool called =
        callActivity(HostActivity::kReadAsset, [&](JNIEnv* env, jobject activity, jmethodID method) {
            const LocalRef<jstring> argument(env, newJavaString(env, name));
            if (!argument) {
                return false;
            }
            const LocalRef<jbyteArray> bytes(
                env, static_cast<jbyteArray>(env->CallObjectMethod(activity, method, argument.get())));
            if (env->ExceptionCheck() || !bytes) {
                // A null array without an exception is an answer from the host: true is returned
                // and the log after the call reports it. A throw returns false, because
                // callActivity logs that itself.
                return !env->ExceptionCheck();
            }
            // An empty asset has length 0 and still counts as served, with an empty vector.
            out->resize(static_cast<size_t>(env->GetArrayLength(bytes.get())));
            env->GetByteArrayRegion(bytes.get(), 0, static_cast<jsize>(out->size()),
                                    reinterpret_cast<jbyte*>(out->data()));
            served = true;
            return true;
        });
    if (called && !served) {
        log("FileUtils: cannot read '%s': the host has no such asset", name.c_str());
    }
    if (!served) {
        out->clear();
    }
    return served;
}
