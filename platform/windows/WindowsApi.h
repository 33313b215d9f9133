#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// windows.h takes these names of the platform interfaces for macros of its own.
#undef CopyFile
#undef CreateDirectory
#undef CreateWindow
#undef MoveFile
#undef MessageBox
#undef RemoveDirectory
#undef Yield
