# quorvane_library(<name> [OWN_FOLDER_INCLUDES] [EXCLUDE <regex>...] [LIBS <public libs...>])
# A static library made of every .cpp in the calling folder, less those matching an EXCLUDE
# regex. Its users include its headers by their path in the source tree ("db/Database.h").
#
# OWN_FOLDER_INCLUDES, for the layers of the engine (sqlite2/file, sqlite2/sql, ...): the include
# root is the library's own folder instead of the source tree, so that its headers are named alone
# ("pager.h") and can only be found by code that links the library. A layer therefore cannot
# include a header of a layer above it: that fails to compile.
function(quorvane_library name)
  cmake_parse_arguments(L "OWN_FOLDER_INCLUDES" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(_pattern ${L_EXCLUDE})
    list(FILTER _srcs EXCLUDE REGEX "${_pattern}")
  endforeach()
  add_library(${name} STATIC ${_srcs})
  if(L_OWN_FOLDER_INCLUDES)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  endif()
  target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()
