# Installs the build at BUILD under the prefix /usr into a scratch DESTDIR, as a packager
# does, and fails unless each file lies where such a package holds it.
file(REMOVE_RECURSE ${DESTDIR})
set(ENV{DESTDIR} ${DESTDIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/cginstall share/doc/cginstall/PACK-AUTHORS.txt share/doc/cginstall/LICENSE)
  if(NOT EXISTS ${DESTDIR}/usr/${path})
    file(GLOB_RECURSE installed RELATIVE ${DESTDIR} ${DESTDIR}/*)
    message(FATAL_ERROR "no /usr/${path}; installed: ${installed}")
  endif()
endforeach()
