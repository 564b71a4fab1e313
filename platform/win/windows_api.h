// The Windows API as the project includes it: windows.h with COM and
// automation. windows.h names GDI's GetObject as a macro (GetObjectA or
// GetObjectW), which would rename the CAD host's GetObject in every file that
// sees both; no code of the project calls GDI's.
#pragma once

#include <objidl.h>
#include <oleauto.h>
#include <windows.h>

#undef GetObject
