# What `cmake --install` writes: the installer into the prefix's bin/, the note for pack
# authors and the licence into its documentation directory. The dist presets set both
# directories to the prefix itself, for the flat bundle tools/make-dist writes.
include(GNUInstallDirs)
install(TARGETS cginstall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/PACK-AUTHORS.txt ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
