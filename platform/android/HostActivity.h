// The Java side the library is built for: the host activity class, the static method
// that hands out the activity object, and the names under which the host's natives are
// exported. The class name lives here once; the exported native names below spell the
// same class in JNI's mangled form and must change with it.
#pragma once

namespace HostActivity {

// In JNI's form: the package with slashes. In Java: org.storygame.app.StoryActivity.
constexpr const char* kClass = "org/storygame/app/StoryActivity";
// `public static Object cppCall_logsth()`: the running activity, or null.
constexpr const char* kActivityGetter = "cppCall_logsth";
constexpr const char* kActivityGetterSignature = "()Ljava/lang/Object;";

} // namespace HostActivity

// The exported symbol of a native method `name` of that class.
#define STORY_HOST_ACTIVITY_NATIVE(name) Java_org_storygame_app_StoryActivity_##name
