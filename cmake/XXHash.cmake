# cg_xxhash: xxHash from Debian's libxxhash-dev. Linux links its library; the Windows
# build inlines its one header, copied into the build tree so that no other header of
# the host reaches the cross compiler.
add_library(cg_xxhash INTERFACE)
if(WIN32)
  find_file(CG_XXHASH_HEADER xxhash.h PATHS /usr/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(cg_xxhash_dir ${CMAKE_BINARY_DIR}/xxhash/include)
  configure_file(${CG_XXHASH_HEADER} ${cg_xxhash_dir}/xxhash.h COPYONLY)
  target_include_directories(cg_xxhash SYSTEM INTERFACE ${cg_xxhash_dir})
  target_compile_definitions(cg_xxhash INTERFACE XXH_INLINE_ALL)
else()
  find_path(CG_XXHASH_INCLUDE_DIR xxhash.h REQUIRED)
  find_library(CG_XXHASH_LIBRARY xxhash REQUIRED)
  target_include_directories(cg_xxhash SYSTEM INTERFACE ${CG_XXHASH_INCLUDE_DIR})
  target_link_libraries(cg_xxhash INTERFACE ${CG_XXHASH_LIBRARY})
endif()
