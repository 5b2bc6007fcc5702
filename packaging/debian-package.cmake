# What an install on Linux puts where, and the Debian package made from it.
include(GNUInstallDirs)

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/corvane)

install(TARGETS Corvane Pemberlin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Run by Pemberlin alone, for a window: in a folder of its own, off PATH,
# where Pemberlin looks for it from PREFIX/bin.
install(TARGETS Pemberlin_Window RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/pemberlin)
install(FILES ${PROJECT_SOURCE_DIR}/examples/Data.dat
  DESTINATION ${CMAKE_INSTALL_DATADIR}/pemberlin)
install(FILES ${PROJECT_SOURCE_DIR}/frontend/qt/pemberlin.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32)
  install(FILES ${PROJECT_SOURCE_DIR}/frontend/qt/pemberlin-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME pemberlin.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/frontend/qt/pemberlin.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE copyright DESTINATION ${doc_dir})
# The man pages' examples use these where they are installed.
install(FILES ${PROJECT_SOURCE_DIR}/examples/sample.asm ${PROJECT_SOURCE_DIR}/examples/sample.bgl
  DESTINATION ${doc_dir}/examples)

# Commands are typed in lower case; the window still starts `Corvane`.
# Relative links, made here and installed as they are, hold wherever the
# tree lands.
set(links ${CMAKE_CURRENT_BINARY_DIR}/links)
file(MAKE_DIRECTORY ${links}/bin ${links}/man)
foreach(program Corvane Pemberlin)
  string(TOLOWER ${program} command)
  file(CREATE_LINK ${program} ${links}/bin/${command} SYMBOLIC)
  file(CREATE_LINK ${command}.1.gz ${links}/man/${program}.1.gz SYMBOLIC)
  install(FILES ${links}/bin/${command} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${links}/man/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# Man pages and the Debian changelog go out compressed, as man finds them
# and Debian wants them; -n keeps the name and time out, so the same file
# gives the same bytes.
function(install_compressed source destination)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9n -c ${source} > ${compressed}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(compress_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()
foreach(page corvane pemberlin)
  install_compressed(${PROJECT_SOURCE_DIR}/docs/${page}.1 ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install_compressed(${CMAKE_CURRENT_SOURCE_DIR}/changelog ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "the Corvane team")
set(CPACK_PACKAGE_CONTACT "the Corvane team <corvane@corvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "assemble a source with Scasm and lay its code into an MDL template")
set(CPACK_PACKAGE_DESCRIPTION
  "Pemberlin is a small window that runs the assembler Scasm on a source file
and hands the BGL it writes to Corvane, a console converter that lays the
BGL's command code into the MDL template Data.dat at fixed offsets.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's metric-compatible face; dpkg-shlibdeps adds the libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
include(CPack)
