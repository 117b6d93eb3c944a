// What the phone's library shows the dynamic linker: the VM's entry point and the
// natives the host activity declares, each under the name the VM looks for, and
// nothing else of the game or the engine.
#include "JavaHost.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

using jni_test::JavaHost;

namespace {

// JNI's short name of a native method: Java_, the class with '_' for '/', '_', the
// method, with '_' itself escaped as "_1".
std::string mangledNative(const std::string& method)
{
    std::string name = "Java_org_storygame_app_StoryActivity_";
    for (const char c : method) {
        name += c == '_' ? std::string("_1") : std::string(1, c);
    }
    return name;
}

// The names of the methods the activity class declares `native`, by reflection.
std::set<std::string> declaredNatives(JNIEnv* env, jclass activity)
{
    constexpr jint kNative = 0x100; // java.lang.reflect.Modifier.NATIVE
    jclass classClass = env->GetObjectClass(activity);
    jclass methodClass = env->FindClass("java/lang/reflect/Method");
    jmethodID declared = env->GetMethodID(classClass, "getDeclaredMethods", "()[Ljava/lang/reflect/Method;");
    jmethodID modifiers = env->GetMethodID(methodClass, "getModifiers", "()I");
    jmethodID getName = env->GetMethodID(methodClass, "getName", "()Ljava/lang/String;");
    auto methods = static_cast<jobjectArray>(env->CallObjectMethod(activity, declared));
    std::set<std::string> natives;
    const jsize count = env->ExceptionCheck() || !methods ? 0 : env->GetArrayLength(methods);
    for (jsize i = 0; i < count; ++i) {
        jobject method = env->GetObjectArrayElement(methods, i);
        const jint flags = env->CallIntMethod(method, modifiers);
        auto name = env->ExceptionCheck() || !(flags & kNative)
                        ? nullptr
                        : static_cast<jstring>(env->CallObjectMethod(method, getName));
        if (name && !env->ExceptionCheck()) {
            const char* chars = env->GetStringUTFChars(name, nullptr);
            natives.insert(chars);
            env->ReleaseStringUTFChars(name, chars);
        }
        if (name) {
            env->DeleteLocalRef(name);
        }
        env->DeleteLocalRef(method);
    }
    EXPECT_FALSE(env->ExceptionCheck());
    env->ExceptionClear();
    env->DeleteLocalRef(methods);
    env->DeleteLocalRef(methodClass);
    env->DeleteLocalRef(classClass);
    return natives;
}

} // namespace

TEST(JniLibrary, ThePhonesLibraryExportsOnlyJniOnLoadAndTheNativesOfTheActivity)
{
    JavaHost& host = JavaHost::get();
    std::set<std::string> expected = {"JNI_OnLoad"};
    for (const std::string& method : declaredNatives(host.env(), host.activityClass())) {
        expected.insert(mangledNative(method));
    }
    ASSERT_GE(expected.size(), 14u) << "the stand-in activity declares every native of the host";

    testing_support::ScratchFolder folder("jni-exports");
    const std::string listing = folder.path() + "symbols.txt";
    const int code = testing_support::runChild(
        {STORY_NM, "--dynamic", "--defined-only", "--format=posix", STORY_JNI_PHONE_LIBRARY}, {}, listing,
        folder.path() + "errors.txt");
    ASSERT_EQ(code, 0) << testing_support::readTextFile(folder.path() + "errors.txt");
    // One symbol a line: its name, its type, its value and size.
    std::set<std::string> exported;
    std::istringstream lines(testing_support::readTextFile(listing));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty()) {
            exported.insert(line.substr(0, line.find(' ')));
        }
    }
    EXPECT_EQ(exported, expected);
}

// The VM finds each native of the phone's library by its exported name when it is first
// called; a VM of its own loads that library as an app does and calls them.
TEST(JniLibrary, ThePhonesLibraryLoadsIntoAVmAndItsNativesBind)
{
    testing_support::ScratchFolder folder("jni-load");
    const std::string output = folder.path() + "output.txt";
    testing_support::EnvironmentChanges environment;
#if defined(STORY_JNI_PRELOAD)
    // As in the test's own VM (JavaHost.cpp): the VM's signals are its own, and what it
    // keeps until the end is no leak of ours.
    environment = {
        {"LD_PRELOAD", STORY_JNI_PRELOAD},
        {"ASAN_OPTIONS",
         "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:allow_user_segv_handler=1:detect_leaks=0"}};
#endif
    const int code = testing_support::runChild({STORY_JAVA, "-Xcheck:jni", "-cp", STORY_JNI_CLASSES,
                                                "org.storygame.app.LoadCheck", STORY_JNI_PHONE_LIBRARY},
                                               environment, output, output);
    const std::string printed = testing_support::readTextFile(output);
    EXPECT_EQ(code, 0) << printed;
    EXPECT_NE(printed.find("every native bound"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("WARNING"), std::string::npos) << printed;
}
