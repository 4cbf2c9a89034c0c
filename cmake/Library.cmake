# quorvane_library(<name> [OWN_FOLDER_INCLUDES] [EXCLUDE <regex>...] [LIBS <public libs...>]
#                  [PRIVATE_LIBS <private libs...>])
# A static library made of every .cpp in the calling folder, less those matching an EXCLUDE
# regex. Its users include its headers by their path in the source tree ("db/Database.h").
# LIBS are the libraries its headers expose to its users; PRIVATE_LIBS those only its own .cpp
# files use, which its users therefore neither see nor can include.
#
# OWN_FOLDER_INCLUDES, for the layers of the engine (sqlite2/file, sqlite2/sql, ...): the include
# root is the library's own folder instead of the source tree, so that its headers are named alone
# ("pager.h") and can only be found by code that links the library. A layer therefore cannot
# include a header of a layer above it: that fails to compile. The layer also defines
# QUORVANE_LAYER_<NAME> for itself and for whoever links it; every header of the layer stops the
# compile with #error without it. That is what keeps code above the engine out of the layers'
# headers: the source tree is on its include path, so "sqlite2/file/pager.h" would be found by
# path, but only code that links sqlite2_file (or a layer whose headers expose it) compiles it.
function(quorvane_library name)
  cmake_parse_arguments(L "OWN_FOLDER_INCLUDES" "" "LIBS;PRIVATE_LIBS;EXCLUDE" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(_pattern ${L_EXCLUDE})
    list(FILTER _srcs EXCLUDE REGEX "${_pattern}")
  endforeach()
  add_library(${name} STATIC ${_srcs})
  if(L_OWN_FOLDER_INCLUDES)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    string(TOUPPER "${name}" _upper)
    target_compile_definitions(${name} PUBLIC QUORVANE_LAYER_${_upper})
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  endif()
  target_link_libraries(${name} PUBLIC ${L_LIBS} PRIVATE ${L_PRIVATE_LIBS})
endfunction()
