# Cross build for a Linux ARM target with Debian's cross compilers, the closest thing to
# the NDK's toolchain file that runs here. Set STORY_CROSS_TRIPLE, STORY_CROSS_PROCESSOR
# and STORY_CROSS_QEMU before including this file (debian-arm64.cmake, debian-armhf.cmake).
#
# The NDK's sysroot brings zlib, GLESv2 and EGL. The stand-in is a folder of links
# (STORY_CROSS_SYSROOT) to the target's runtime libraries from Debian's multiarch
# packages and to the architecture-independent headers of the build machine, with the
# pkg-config files the engine asks for. Nothing else of the target's is found: every
# other library comes from its pinned source.
#
# Programs built here run under qemu-user (CMAKE_CROSSCOMPILING_EMULATOR), so ctest and
# test discovery run them as they are.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${STORY_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${STORY_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${STORY_CROSS_TRIPLE}-g++)

set(story_multiarch /usr/lib/${STORY_CROSS_TRIPLE})
set(story_libc /usr/${STORY_CROSS_TRIPLE})
if(NOT STORY_CROSS_SYSROOT)
  set(STORY_CROSS_SYSROOT ${CMAKE_BINARY_DIR}/_sysroot)
endif()
# try_compile projects and the pinned libraries' builds see the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STORY_CROSS_SYSROOT)

set(story_root ${STORY_CROSS_SYSROOT})
# Made anew at every configure, so runtime packages installed since are picked up.
file(MAKE_DIRECTORY ${story_root}/usr/include ${story_root}/usr/lib/pkgconfig)
foreach(header GLES2 GLES3 EGL KHR zlib.h zconf.h)
  if(EXISTS /usr/include/${header} AND NOT EXISTS ${story_root}/usr/include/${header})
    file(CREATE_LINK /usr/include/${header} ${story_root}/usr/include/${header} SYMBOLIC)
  endif()
endforeach()
# The linker wants the unversioned names a -dev package would have added.
foreach(lib GLESv2.so.2 EGL.so.1 z.so.1)
  string(REGEX REPLACE "\\.so\\..*" ".so" plain lib${lib})
  if(EXISTS ${story_multiarch}/lib${lib} AND NOT EXISTS ${story_root}/usr/lib/${plain})
    file(CREATE_LINK ${story_multiarch}/lib${lib} ${story_root}/usr/lib/${plain} SYMBOLIC)
  endif()
endforeach()
foreach(pc glesv2:GLESv2 egl:EGL)
  string(REPLACE ":" ";" pc ${pc})
  list(GET pc 0 module)
  list(GET pc 1 lib)
  if(NOT EXISTS ${story_root}/usr/lib/lib${lib}.so)
    continue()
  endif()
  file(WRITE ${story_root}/usr/lib/pkgconfig/${module}.pc
    "Name: ${module}\nDescription: the target's ${lib}\nVersion: 1\n"
    "Cflags: -I${story_root}/usr/include\nLibs: -L${story_root}/usr/lib -l${lib}\n")
endforeach()

list(APPEND CMAKE_FIND_ROOT_PATH ${story_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The versioned runtime libraries themselves are found at link time through the links;
# their own dependencies are resolved where they live.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${story_multiarch}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,-rpath-link,${story_multiarch}")

set(ENV{PKG_CONFIG_LIBDIR} ${story_root}/usr/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# What every program run under emulation gets in its environment (the target's own
# choices, such as its GL driver). A test that runs its own program again does so
# through a script named as its argv[0] (tests/CMakeLists.txt): qemu-user cannot start a
# target program by itself, as no binfmt handler is registered on a build machine.
if(NOT DEFINED STORY_EMULATOR_ENVIRONMENT)
  set(STORY_EMULATOR_ENVIRONMENT "")
endif()
# The loader and the C library must be one build: with the target's multiarch C library
# installed (the runtime packages above pull it in) the programs run on those alone,
# since the cross compiler's loader would pick the multiarch libc.so.6 through the
# loader cache; without it, on the cross compiler's own copy.
if(EXISTS ${story_multiarch}/libc.so.6)
  set(CMAKE_CROSSCOMPILING_EMULATOR env ${STORY_EMULATOR_ENVIRONMENT} ${STORY_CROSS_QEMU})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR env ${STORY_EMULATOR_ENVIRONMENT} ${STORY_CROSS_QEMU} -L ${story_libc})
endif()
