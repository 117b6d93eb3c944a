# Finds or builds every pinned library of cmake/dependencies.cmake and gives each the
# one imported target name the engine, the game and the tests link, whichever way it
# came: ZLIB::ZLIB, SQLite::SQLite3, CURL::libcurl, minizip::minizip, pugixml::pugixml,
# RapidJSON::RapidJSON, PNG::PNG, JPEG::JPEG, Freetype::Freetype, and for the tests
# GTest::gtest, GTest::gtest_main and httplib::httplib.
#
# The system's package wins where there is one (the desktop build on Debian's
# packages). With STORY_DEPS_FROM_SOURCE, or where none is found, the pinned source is
# built at configure time with the project's own compiler and toolchain file into
# <build>/_deps/prefix, once per pin and set of options, and found there. The source of
# a pin comes from FETCHCONTENT_SOURCE_DIR_<NAME> when set (STORY_SOURCES_DIR sets it
# for every pin whose folder is there, as tools/fetch-sources unpacks them), otherwise
# from its pinned address, checked against its hash. zlib is the system's wherever
# there is one (the NDK's sysroot has it), even with STORY_DEPS_FROM_SOURCE.
include_guard(GLOBAL)
include(FetchContent)
# Files unpacked from a downloaded archive get the time of unpacking, so a new pin
# rebuilds what it changed.
if(POLICY CMP0135)
  cmake_policy(SET CMP0135 NEW)
endif()

option(STORY_DEPS_FROM_SOURCE "Build every third-party library from its pinned source, never the system's" OFF)
set(STORY_SOURCES_DIR "" CACHE PATH "Folder with one unpacked source tree per pin (tools/fetch-sources: build-sources/)")
set(STORY_DEPS_JOBS 4 CACHE STRING "Parallel jobs for each pinned library's build")
# The folder of the phone's certificate authorities: Android keeps one certificate a
# file there, which mbed TLS reads whole. libcurl built from source takes it as its
# default CA path; a request can still name another folder.
set(STORY_CA_PATH /system/etc/security/cacerts CACHE STRING "Default CA folder of libcurl built from source")

set(STORY_DEPS_PREFIX ${CMAKE_BINARY_DIR}/_deps/prefix)
# The pins this configure built, and in how long (./test prints them): none of an
# earlier configure's.
file(REMOVE ${CMAKE_BINARY_DIR}/_deps/build-times.txt)
list(APPEND CMAKE_PREFIX_PATH ${STORY_DEPS_PREFIX})
if(CMAKE_CROSSCOMPILING)
  list(APPEND CMAKE_FIND_ROOT_PATH ${STORY_DEPS_PREFIX})
endif()
# pkg-config lookups of the tree (the demo server's cpp-httplib) see the prefix too.
set(ENV{PKG_CONFIG_PATH} "${STORY_DEPS_PREFIX}/lib/pkgconfig:$ENV{PKG_CONFIG_PATH}")
if(DEFINED ENV{PKG_CONFIG_LIBDIR})
  set(ENV{PKG_CONFIG_LIBDIR} "${STORY_DEPS_PREFIX}/lib/pkgconfig:$ENV{PKG_CONFIG_LIBDIR}")
endif()

get_property(story_pins GLOBAL PROPERTY STORY_PINS)
foreach(pin IN LISTS story_pins)
  string(TOUPPER ${pin} PIN)
  get_property(url GLOBAL PROPERTY STORY_PIN_${pin}_URL)
  get_property(sha GLOBAL PROPERTY STORY_PIN_${pin}_SHA256)
  if(STORY_SOURCES_DIR AND NOT FETCHCONTENT_SOURCE_DIR_${PIN} AND EXISTS ${STORY_SOURCES_DIR}/${pin}/.story-pin)
    file(READ ${STORY_SOURCES_DIR}/${pin}/.story-pin unpacked_sha)
    string(STRIP "${unpacked_sha}" unpacked_sha)
    if(NOT unpacked_sha STREQUAL sha)
      message(FATAL_ERROR "${STORY_SOURCES_DIR}/${pin} is not the pinned archive; run tools/fetch-sources")
    endif()
    set(FETCHCONTENT_SOURCE_DIR_${PIN} ${STORY_SOURCES_DIR}/${pin})
  endif()
  FetchContent_Declare(${pin} URL ${url} URL_HASH SHA256=${sha})
endforeach()

# The pin's source folder, downloaded or overridden.
function(story_pin_source pin out)
  FetchContent_GetProperties(${pin})
  if(NOT ${pin}_POPULATED)
    FetchContent_Populate(${pin})
  endif()
  set(${out} ${${pin}_SOURCE_DIR} PARENT_SCOPE)
endfunction()

# Configures, builds and installs one pinned library into the prefix with the project's
# toolchain. Kept when the pin, its options and the toolchain are the ones of the last
# build, so only the first configure pays. The wall time of each build is printed.
function(story_build_pin pin source_dir)
  cmake_parse_arguments(PARSE_ARGV 2 build "" "FROM_PIN" "")
  set(from ${pin})
  if(build_FROM_PIN)
    set(from ${build_FROM_PIN})
  endif()
  get_property(sha GLOBAL PROPERTY STORY_PIN_${from}_SHA256)
  get_property(version GLOBAL PROPERTY STORY_PIN_${from}_VERSION)
  set(build_dir ${CMAKE_BINARY_DIR}/_deps/${pin}-pinned-build)
  set(args
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${STORY_DEPS_PREFIX}
    -DCMAKE_INSTALL_LIBDIR=lib
    -DCMAKE_PREFIX_PATH=${STORY_DEPS_PREFIX}
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    -DBUILD_SHARED_LIBS=OFF
    -DBUILD_TESTING=OFF
    ${build_UNPARSED_ARGUMENTS})
  # A toolchain file named relative to the build or the source folder, as CMake takes it.
  if(CMAKE_TOOLCHAIN_FILE AND NOT IS_ABSOLUTE "${CMAKE_TOOLCHAIN_FILE}")
    if(EXISTS ${CMAKE_BINARY_DIR}/${CMAKE_TOOLCHAIN_FILE})
      set(CMAKE_TOOLCHAIN_FILE ${CMAKE_BINARY_DIR}/${CMAKE_TOOLCHAIN_FILE})
    else()
      set(CMAKE_TOOLCHAIN_FILE ${CMAKE_SOURCE_DIR}/${CMAKE_TOOLCHAIN_FILE})
    endif()
  endif()
  foreach(var CMAKE_TOOLCHAIN_FILE CMAKE_C_COMPILER CMAKE_CXX_COMPILER ANDROID_ABI ANDROID_PLATFORM
              ANDROID_STL CMAKE_SYSROOT CMAKE_MAKE_PROGRAM STORY_CROSS_SYSROOT)
    if(${var})
      list(APPEND args -D${var}=${${var}})
    endif()
  endforeach()
  if(CMAKE_CROSSCOMPILING)
    list(JOIN CMAKE_FIND_ROOT_PATH "\\;" roots)
    list(APPEND args "-DCMAKE_FIND_ROOT_PATH=${roots}")
  endif()
  # The compiler's flags come from the toolchain file too, which a build may change.
  string(SHA256 stamp "${sha};${source_dir};${args};${CMAKE_C_FLAGS};${CMAKE_CXX_FLAGS}")
  if(EXISTS ${build_dir}/story-installed)
    file(READ ${build_dir}/story-installed installed)
    if(installed STREQUAL stamp)
      return()
    endif()
  endif()

  message(STATUS "Building ${pin} ${version} from its pinned source")
  string(TIMESTAMP started "%s" UTC)
  file(REMOVE_RECURSE ${build_dir})
  file(MAKE_DIRECTORY ${build_dir})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${source_dir} -B ${build_dir} -G ${CMAKE_GENERATOR} ${args}
    # Some configure checks leave their objects in the working folder.
    WORKING_DIRECTORY ${build_dir}
    OUTPUT_FILE ${build_dir}.log ERROR_FILE ${build_dir}.log RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(
      COMMAND ${CMAKE_COMMAND} --build ${build_dir} --target install -j ${STORY_DEPS_JOBS}
      OUTPUT_FILE ${build_dir}.build.log ERROR_FILE ${build_dir}.build.log RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(FATAL_ERROR "${pin} ${version} did not build from ${source_dir}: see ${build_dir}.log and ${build_dir}.build.log")
  endif()
  string(TIMESTAMP finished "%s" UTC)
  math(EXPR seconds "${finished} - ${started}")
  message(STATUS "Built ${pin} ${version} in ${seconds} s")
  file(APPEND ${CMAKE_BINARY_DIR}/_deps/build-times.txt "${pin} ${version} ${seconds} s\n")
  file(WRITE ${build_dir}/story-installed "${stamp}")
endfunction()

# True when the system's package should be looked for at all.
macro(story_try_system out)
  if(STORY_DEPS_FROM_SOURCE)
    set(${out} FALSE)
  else()
    set(${out} TRUE)
  endif()
endmacro()

# zlib: the NDK's sysroot and Debian both have it; the pin is there for a sysroot that
# lacks it, and because minizip comes with zlib's source.
find_package(ZLIB QUIET)
if(NOT ZLIB_FOUND)
  story_pin_source(zlib zlib_source)
  story_build_pin(zlib ${CMAKE_CURRENT_LIST_DIR}/zlib -DSTORY_ZLIB_SOURCE=${zlib_source})
  find_package(ZLIB REQUIRED)
endif()

# SQLite 3.
story_try_system(system)
if(system)
  find_package(SQLite3 QUIET)
endif()
if(NOT SQLite3_FOUND)
  story_pin_source(sqlite3 sqlite3_source)
  story_build_pin(sqlite3 ${CMAKE_CURRENT_LIST_DIR}/sqlite3 -DSTORY_SQLITE_SOURCE=${sqlite3_source})
  find_package(SQLite3 REQUIRED)
  # The static library needs what the shared one would have brought.
  find_package(Threads REQUIRED)
  set_property(TARGET SQLite::SQLite3 APPEND PROPERTY INTERFACE_LINK_LIBRARIES Threads::Threads m)
endif()

# libcurl with its TLS library. mbed TLS on the phone: small, quick to build, and
# curl's mbed TLS backend reads a CA folder of unhashed files, which is what the phone's
# store is. A browser page speaks HTTP through the browser's fetch instead.
story_try_system(system)
if(system AND NOT EMSCRIPTEN)
  find_package(CURL QUIET)
endif()
if(NOT CURL_FOUND AND NOT EMSCRIPTEN)
  story_pin_source(mbedtls mbedtls_source)
  story_build_pin(mbedtls ${mbedtls_source}
    -DENABLE_PROGRAMS=OFF -DENABLE_TESTING=OFF -DMBEDTLS_FATAL_WARNINGS=OFF
    -DUSE_SHARED_MBEDTLS_LIBRARY=OFF -DUSE_STATIC_MBEDTLS_LIBRARY=ON)
  story_pin_source(curl curl_source)
  story_build_pin(curl ${curl_source}
    -DBUILD_CURL_EXE=OFF -DCURL_USE_MBEDTLS=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON
    -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF
    -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF
    -DCURL_CA_PATH=${STORY_CA_PATH} -DCURL_CA_BUNDLE=none -DCURL_CA_FALLBACK=OFF
    -DPICKY_COMPILER=OFF)
  find_package(CURL REQUIRED CONFIG)
  set(STORY_CURL_PINNED ON)
endif()

# minizip, from zlib's source (contrib/minizip), as Debian builds it.
story_try_system(system)
if(system)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(MINIZIP QUIET IMPORTED_TARGET GLOBAL minizip)
  endif()
endif()
if(MINIZIP_FOUND)
  add_library(minizip::minizip ALIAS PkgConfig::MINIZIP)
else()
  story_pin_source(zlib zlib_source)
  story_build_pin(minizip ${CMAKE_CURRENT_LIST_DIR}/minizip FROM_PIN zlib -DSTORY_MINIZIP_SOURCE=${zlib_source}/contrib/minizip)
  find_library(STORY_MINIZIP_LIBRARY minizip REQUIRED NO_DEFAULT_PATH PATHS ${STORY_DEPS_PREFIX}/lib)
  add_library(minizip::minizip STATIC IMPORTED GLOBAL)
  set_target_properties(minizip::minizip PROPERTIES IMPORTED_LOCATION ${STORY_MINIZIP_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${STORY_DEPS_PREFIX}/include/minizip
    INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
  # The name the demo server's build still links.
  add_library(PkgConfig::MINIZIP ALIAS minizip::minizip)
endif()

# pugixml (its own package file gives pugixml::pugixml either way).
story_try_system(system)
if(system)
  find_package(pugixml QUIET CONFIG)
endif()
if(NOT pugixml_FOUND)
  story_pin_source(pugixml pugixml_source)
  story_build_pin(pugixml ${pugixml_source} -DPUGIXML_BUILD_TESTS=OFF)
  find_package(pugixml REQUIRED CONFIG NO_DEFAULT_PATH PATHS ${STORY_DEPS_PREFIX})
endif()
if(NOT TARGET PkgConfig::PUGIXML)
  # The name the asset generator's build still links.
  add_library(PkgConfig::PUGIXML ALIAS pugixml::pugixml)
endif()

# RapidJSON: headers only. Debian's package file names the folder, no target.
story_try_system(system)
if(system)
  find_package(RapidJSON QUIET CONFIG)
endif()
if(RapidJSON_FOUND AND RAPIDJSON_INCLUDE_DIRS)
  set(rapidjson_include ${RAPIDJSON_INCLUDE_DIRS})
else()
  story_pin_source(rapidjson rapidjson_source)
  set(rapidjson_include ${rapidjson_source}/include)
endif()
add_library(RapidJSON::RapidJSON INTERFACE IMPORTED GLOBAL)
set_target_properties(RapidJSON::RapidJSON PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${rapidjson_include}")

# libpng, libjpeg-turbo and FreeType: the pictures and the text.
story_try_system(system)
if(system)
  find_package(PNG QUIET)
endif()
if(NOT PNG_FOUND)
  story_pin_source(libpng libpng_source)
  story_build_pin(libpng ${libpng_source} -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF)
  find_package(PNG REQUIRED)
endif()

story_try_system(system)
if(system)
  find_package(JPEG QUIET)
endif()
if(NOT JPEG_FOUND)
  story_pin_source(libjpeg_turbo jpeg_source)
  # Its own install-folder logic reads a relative library folder from the working folder.
  set(jpeg_web_args "")
  if(EMSCRIPTEN)
    # Its size_t probe reads a wrong size from a WebAssembly object; wasm32 has no SIMD path.
    set(jpeg_web_args -DSIZE_T=4 -DWITH_SIMD=OFF)
  endif()
  story_build_pin(libjpeg_turbo ${jpeg_source} -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
    -DCMAKE_INSTALL_LIBDIR=${STORY_DEPS_PREFIX}/lib ${jpeg_web_args})
  find_package(JPEG REQUIRED)
endif()

story_try_system(system)
if(system)
  find_package(Freetype QUIET)
endif()
if(NOT FREETYPE_FOUND)
  story_pin_source(freetype freetype_source)
  # Fonts are plain TrueType files of the asset pack: no colour fonts, no shaping.
  # zlib is the one already linked: without it FreeType compiles in a copy of its own
  # whose symbols clash with the real library's.
  story_build_pin(freetype ${freetype_source} -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON)
  find_package(Freetype REQUIRED)
  set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
endif()

# GoogleTest and cpp-httplib, for the tests only.
macro(story_test_dependencies)
  story_try_system(system)
  if(system)
    find_package(GTest QUIET)
  endif()
  if(NOT GTest_FOUND AND NOT GTEST_FOUND)
    story_pin_source(googletest googletest_source)
    story_build_pin(googletest ${googletest_source} -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON)
    find_package(GTest REQUIRED CONFIG NO_DEFAULT_PATH PATHS ${STORY_DEPS_PREFIX})
  endif()

  if(NOT TARGET httplib::httplib)
    story_try_system(system)
    if(system)
      find_package(PkgConfig QUIET)
      if(PKG_CONFIG_FOUND)
        pkg_check_modules(STORY_HTTPLIB QUIET IMPORTED_TARGET GLOBAL cpp-httplib)
      endif()
    endif()
    if(STORY_HTTPLIB_FOUND)
      add_library(httplib::httplib ALIAS PkgConfig::STORY_HTTPLIB)
    else()
      # Headers only. A pkg-config file as Debian's, for the parts that ask pkg-config.
      story_pin_source(httplib httplib_source)
      file(MAKE_DIRECTORY ${STORY_DEPS_PREFIX}/lib/pkgconfig)
      file(WRITE ${STORY_DEPS_PREFIX}/lib/pkgconfig/cpp-httplib.pc
        "Name: cpp-httplib\nDescription: pinned source\nVersion: 0.11.4\nCflags: -I${httplib_source}\n")
      add_library(httplib::httplib INTERFACE IMPORTED GLOBAL)
      set_target_properties(httplib::httplib PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${httplib_source})
      find_package(Threads REQUIRED)
      set_property(TARGET httplib::httplib PROPERTY INTERFACE_LINK_LIBRARIES Threads::Threads)
    endif()
  endif()
endmacro()
