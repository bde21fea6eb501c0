// The actions live in the Windows-only files; the fuzz targets run only the
// parser, the settings and the choice of action, never an action itself.
#include <cstdlib>

#include "app.hpp"

void CSrvApp::_InstallSrv() { std::abort(); }
void CSrvApp::_RemoveSrv() { std::abort(); }
void CSrvApp::_StartSrv() { std::abort(); }
void CSrvApp::_StopSrv() { std::abort(); }
void CSrvApp::_ListGrp() { std::abort(); }
void CSrvApp::_RunSrv() { std::abort(); }
