# Cross-compiles for 64-bit Windows with Debian's mingw-w64, posix thread flavour
# (the one whose std::thread and <mutex> work). Programs link statically, so no DLL of
# the toolchain has to travel with them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CG_MINGW_TRIPLET x86_64-w64-mingw32)
# GoogleTest's project enables C as well.
set(CMAKE_C_COMPILER ${CG_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CG_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CG_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CG_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run through Wine; the project's test wrapper takes its place when tests
# are built.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()

# The windows preset builds MinSizeRel: -O3 adds nothing an installer would notice, and
# with GCC 12 it raises false -Wrestrict warnings inside std::string (GCC bug 105329).
