#pragma once

// Resources of the program's file, shared by the resource script and the code.
#define CG_RESOURCE_ICON 1
#define CG_RESOURCE_LOGO 101
