# 32-bit ARM (the NDK's armeabi-v7a: ARMv7-A with NEON, hard float here) with Debian's
# cross compiler, run under qemu-user.
set(STORY_CROSS_TRIPLE arm-linux-gnueabihf)
set(STORY_CROSS_PROCESSOR armv7l)
set(STORY_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
