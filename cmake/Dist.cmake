# The release bundle: `cmake --install <build> --prefix dist --strip` writes the
# installer of this build and the note for pack authors; tools/make-dist runs both
# builds into one dist/.
install(TARGETS cginstall RUNTIME DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/docs/PACK-AUTHORS.txt DESTINATION .)
