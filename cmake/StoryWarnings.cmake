# story_warnings: the one warning set every target of ours links (privately, so it never
# reaches a third-party build). Third-party headers come in as system headers, through
# their imported targets, and do not warn. With STORY_WERROR every warning is an error,
# as CI builds.
include_guard(GLOBAL)

option(STORY_WERROR "Treat compiler warnings as errors" OFF)

add_library(story_warnings INTERFACE)
# -Woverloaded-virtual: a method of the game that hides a virtual of the engine's, as
# one once hid the reference count's release().
target_compile_options(story_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                                -Woverloaded-virtual $<$<BOOL:${STORY_WERROR}>:-Werror>)

# Fails the configure when a target of ours that compiles sources does not link
# story_warnings: a new target would otherwise build without the shared set unnoticed.
function(story_check_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT "story_warnings" IN_LIST links)
      message(FATAL_ERROR "${target} (${dir}) does not link story_warnings, the shared warning set")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    story_check_warnings(${subdir})
  endforeach()
endfunction()
