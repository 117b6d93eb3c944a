# 32-bit ARM (the NDK's armeabi-v7a: ARMv7-A; Debian's baseline has no NEON) with Debian's
# cross compiler, run under qemu-user.
set(STORY_CROSS_TRIPLE arm-linux-gnueabihf)
set(STORY_CROSS_PROCESSOR armv7l)
set(STORY_CROSS_QEMU qemu-arm)
# Mesa's llvmpipe draws textures as one colour under 32-bit ARM emulation; softpipe
# draws them right.
set(STORY_EMULATOR_ENVIRONMENT "GALLIUM_DRIVER=softpipe")
# glibc's 32-bit readdir() fails (EOVERFLOW) on the 64-bit directory offsets ext4 gives
# a 64-bit process, which a qemu-user guest is to the host: a CA folder would read as
# empty. Android's C library always makes the 64-bit calls, so every object of this
# build, the pinned libraries' too, takes glibc's 64-bit file interface.
string(APPEND CMAKE_C_FLAGS_INIT " -D_FILE_OFFSET_BITS=64")
string(APPEND CMAKE_CXX_FLAGS_INIT " -D_FILE_OFFSET_BITS=64")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
