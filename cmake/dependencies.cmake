# The third-party libraries of the engine and the game, each pinned to one source
# archive: the version, where the archive lives and its SHA-256. The pins are the
# versions Debian 12 ships, so the desktop build on Debian's packages and a phone build
# from these archives compile the same library code.
#
# Where an archive's address is upstream's own, Debian's original tarball is that
# archive byte for byte (it carries upstream's signature). Where Debian repacked the
# upstream release (the "+dfsg" and "+ds" versions drop files Debian may not ship),
# the address is that tarball in Debian's permanent snapshot archive.
#
#   NAME            the FetchContent name: FETCHCONTENT_SOURCE_DIR_<NAME> overrides it
#   VERSION         upstream's version
#   DEBIAN          Debian's source package and the version the archive came from
#   URL, SHA256     the archive
#
# tools/fetch-sources reads this list (cmake -P) to fetch the archives from Debian's
# source packages on machines without internet, and cmake/StoryDependencies.cmake to
# build what the system does not provide.

set(story_snapshot https://snapshot.debian.org/archive/debian/20250520T000000Z/pool/main)

include(${CMAKE_CURRENT_LIST_DIR}/StoryPins.cmake)

story_pin(zlib VERSION 1.2.13 DEBIAN zlib 1:1.2.13.dfsg-1
  URL ${story_snapshot}/z/zlib/zlib_1.2.13.dfsg.orig.tar.bz2
  SHA256 71feb7947e3c00ef125f83b79a4e529bde31171e5babe48b391f06758d1ab0a1)
story_pin(sqlite3 VERSION 3.40.1 DEBIAN sqlite3 3.40.1-2+deb12u2
  URL ${story_snapshot}/s/sqlite3/sqlite3_3.40.1.orig.tar.xz
  SHA256 aaa776260ab4dc976db34aa7891819484c8676b5b2783123ebc6301e2ca5d655)
story_pin(mbedtls VERSION 2.28.3 DEBIAN mbedtls 2.28.3-1
  URL ${story_snapshot}/m/mbedtls/mbedtls_2.28.3.orig.tar.gz
  SHA256 3b4953aa55a681e084d31892d9904cc5328d6b4958ea57b90ae4b4f94ae69a8d)
story_pin(curl VERSION 7.88.1 DEBIAN curl 7.88.1-10+deb12u15
  URL https://curl.se/download/curl-7.88.1.tar.gz
  SHA256 cdb38b72e36bc5d33d5b8810f8018ece1baa29a8f215b4495e495ded82bbf3c7)
story_pin(pugixml VERSION 1.13 DEBIAN pugixml 1.13-0.2
  URL ${story_snapshot}/p/pugixml/pugixml_1.13.orig.tar.gz
  SHA256 5c5ad5d7caeb791420408042a7d88c2c6180781bf218feca259fd9d840a888e1)
story_pin(rapidjson VERSION 1.1.0 DEBIAN rapidjson 1.1.0+dfsg2-7.1
  URL ${story_snapshot}/r/rapidjson/rapidjson_1.1.0+dfsg2.orig.tar.gz
  SHA256 92aa6402743012e5f2c3db17def1ff5273df4f3ca7a8f8ed9f1041d392c14ce7)
story_pin(libpng VERSION 1.6.39 DEBIAN libpng1.6 1.6.39-2+deb12u5
  URL ${story_snapshot}/libp/libpng1.6/libpng1.6_1.6.39.orig.tar.gz
  SHA256 a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441)
story_pin(libjpeg_turbo VERSION 2.1.5 DEBIAN libjpeg-turbo 1:2.1.5-2
  URL ${story_snapshot}/libj/libjpeg-turbo/libjpeg-turbo_2.1.5.orig.tar.gz
  SHA256 254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c)
story_pin(freetype VERSION 2.12.1 DEBIAN freetype 2.12.1+dfsg-5+deb12u4
  URL ${story_snapshot}/f/freetype/freetype_2.12.1+dfsg.orig.tar.xz
  SHA256 7dedb6b9adf331559daea614a83b8de42a753e685ec8e1c4bdb4529eb880b0d1)
# Tests only.
story_pin(googletest VERSION 1.12.1 DEBIAN googletest 1.12.1-0.2
  URL https://github.com/google/googletest/archive/refs/tags/release-1.12.1.tar.gz
  SHA256 81964fe578e9bd7c94dfdb09c8e4d6e6759e19967e397dbea48d1c10e45d0df2)
story_pin(httplib VERSION 0.11.4 DEBIAN cpp-httplib 0.11.4+ds-1+deb12u1
  URL ${story_snapshot}/c/cpp-httplib/cpp-httplib_0.11.4+ds.orig.tar.xz
  SHA256 8b1a5df569003b6a4f24c68489bbda5c64aec94697bdc9ebba5d79408b2ae7eb)
