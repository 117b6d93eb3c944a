# 32-bit ARM (the NDK's armeabi-v7a: ARMv7-A; Debian's baseline has no NEON) with Debian's
# cross compiler, run under qemu-user.
set(STORY_CROSS_TRIPLE arm-linux-gnueabihf)
set(STORY_CROSS_PROCESSOR armv7l)
set(STORY_CROSS_QEMU qemu-arm)
# Mesa's llvmpipe draws textures as one colour under 32-bit ARM emulation; softpipe
# draws them right.
set(STORY_EMULATOR_ENVIRONMENT "GALLIUM_DRIVER=softpipe")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
