# Under a Windows cross build, test executables run through Wine: CMake's emulator setting
# puts scripts/wine-run in front of every test command. The script keeps its own Wine prefix in
# the build tree (created on first use, without prompts), runs under the Japanese locale so the
# ANSI code page is 932, and starts Xvfb when a test needs a display. The 32-bit build runs under
# Wine's 32-bit loader in a 32-bit prefix, as on a 32-bit Windows.
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(QUORVANE_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix for the tests")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(QUORVANE_WINEARCH win32)
  else()
    set(QUORVANE_WINEARCH win64)
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${CMAKE_SOURCE_DIR}/scripts/wine-run;--prefix;${QUORVANE_WINEPREFIX};--arch;${QUORVANE_WINEARCH}")
endif()
