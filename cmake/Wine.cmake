# Under a Windows cross build, test executables run through Wine: CMake's emulator setting
# puts scripts/wine-run in front of every test command. The script keeps its own Wine prefix in
# the build tree (created on first use, without prompts), runs under the Japanese locale so the
# ANSI code page is 932, and starts Xvfb when a test needs a display.
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(QUORVANE_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix for the tests")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/scripts/wine-run;--prefix;${QUORVANE_WINEPREFIX}")
endif()
