# Version resource and application manifest of the Windows executables.
#
# quorvane_windows_resources(<target> <description>)
#   Gives the executable a VERSIONINFO resource (product and company name, the Japanese file
#   description, the project version) and the application manifest below.
# quorvane_windows_manifest(<target>)
#   The manifest alone, for test programs that show the program's dialogs: they must see the
#   same common controls and the same scaling as the program.
#
# The manifest asks for Common Controls 6 (the system's visual styles), declares the dialogs
# DPI-aware (per monitor where the system can, so the dialog manager lays them out at the
# monitor's scale instead of the system stretching a bitmap), names the Windows versions the
# program was made for (7, 8, 8.1, 10 and 11) and runs the program with the user's own rights.
#
# The version number is the project's (project() in the top CMakeLists.txt); nothing else sets it.
set(QUORVANE_PRODUCT_NAME "Quorvane")
set(QUORVANE_COMPANY_NAME "Quorvane developers")
set(QUORVANE_COPYRIGHT "Copyright (C) 2026 Quorvane developers")
set(_quorvane_resource_templates ${CMAKE_CURRENT_LIST_DIR})

function(_quorvane_manifest target out)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(QUORVANE_MANIFEST_ARCH x86)
  else()
    set(QUORVANE_MANIFEST_ARCH amd64)
  endif()
  set(QUORVANE_MANIFEST_NAME "${QUORVANE_PRODUCT_NAME}.${target}")
  set(QUORVANE_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(_manifest ${CMAKE_BINARY_DIR}/resources/${target}.manifest)
  configure_file(${_quorvane_resource_templates}/Application.manifest.in ${_manifest} @ONLY)
  set(${out} ${_manifest} PARENT_SCOPE)
endfunction()

# MSVC's linker embeds a manifest it is given as a source; MinGW's resource compiler needs it as
# resource 1 of type RT_MANIFEST.
function(_quorvane_add_manifest target manifest rc_lines_out)
  if(MSVC)
    target_sources(${target} PRIVATE ${manifest})
    set(${rc_lines_out} "" PARENT_SCOPE)
  else()
    set(${rc_lines_out} "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${manifest}\"" PARENT_SCOPE)
  endif()
endfunction()

function(quorvane_windows_resources target description)
  if(NOT WIN32 OR NOT TARGET ${target})
    return()
  endif()
  get_target_property(_name ${target} OUTPUT_NAME)
  if(NOT _name)
    set(_name ${target})
  endif()
  _quorvane_manifest(${target} _manifest)
  _quorvane_add_manifest(${target} ${_manifest} QUORVANE_MANIFEST_RESOURCE)
  set(QUORVANE_FILE_DESCRIPTION "${description}")
  set(QUORVANE_INTERNAL_NAME "${_name}")
  set(QUORVANE_ORIGINAL_FILENAME "${_name}.exe")
  set(_rc ${CMAKE_BINARY_DIR}/resources/${target}.version.rc)
  configure_file(${_quorvane_resource_templates}/VersionInfo.rc.in ${_rc} @ONLY)
  target_sources(${target} PRIVATE ${_rc})
endfunction()

function(quorvane_windows_manifest target)
  if(NOT WIN32 OR NOT TARGET ${target})
    return()
  endif()
  _quorvane_manifest(${target} _manifest)
  _quorvane_add_manifest(${target} ${_manifest} _line)
  if(_line)
    set(_rc ${CMAKE_BINARY_DIR}/resources/${target}.manifest.rc)
    file(CONFIGURE OUTPUT ${_rc} CONTENT "#include <windows.h>\n\n${_line}\n" @ONLY)
    target_sources(${target} PRIVATE ${_rc})
  endif()
endfunction()
