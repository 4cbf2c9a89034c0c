// The program's entry point. The one application object is constructed with the other statics,
// before wWinMain runs; wWinMain only hands control to it.
#include <windows.h>

#include "ui/ExportApp.h"

CExportApp theApp;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return theApp.Run(); }
