# One include root per module, so that a module sees another's headers only through a link.
#
# Every header of a module is included as "<Module>/<path>" (e.g. "CoreModule/Notification.h").
# Instead of exporting the whole of src/ (where every module could include every other without
# saying so), each module gets a root of its own in the build tree that holds only a link to
# its folder. The module's INTERFACE target carries that root; a target that includes a
# module's header without linking that target (directly or through a library that exports it)
# does not compile.

# qev_module_interface(<target> <ModuleFolder> [LIBS <targets...>])
# <target>: the module's INTERFACE target holding its *Interface.h, with the module's include
# root; LIBS: what those headers need (usage requirements passed on to every user).
function(qev_module_interface target folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(root "${CMAKE_BINARY_DIR}/include/${folder}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  file(GLOB interfaces CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${folder}/*Interface.h")
  add_library(${target} INTERFACE)
  target_sources(${target} INTERFACE ${interfaces})
  target_include_directories(${target} INTERFACE "${root}")
  target_link_libraries(${target} INTERFACE ${ARG_LIBS})
endfunction()
