# 64-bit ARM (the NDK's arm64-v8a) with Debian's cross compiler, run under qemu-user.
set(STORY_CROSS_TRIPLE aarch64-linux-gnu)
set(STORY_CROSS_PROCESSOR aarch64)
set(STORY_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
