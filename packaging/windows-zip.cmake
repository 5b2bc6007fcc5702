# The zip a Windows user unpacks: the programs, the template, a sample to
# try them on, the README for Windows users and the licence, side by side in
# one folder named after the release. Side by side, because Corvane looks for
# Data.dat in the working folder, and a program started from Explorer works
# in its own folder; in one folder, so that unpacking "here" leaves a single
# folder, not loose files.
set(zip_name Corvane-${PROJECT_VERSION}-win64)

# Texts a user opens in Notepad get its CR LF line ends; git keeps them with
# plain ones. The licence is LICENSE.txt there, a name Explorer opens in
# Notepad with a double-click.
set(texts)
foreach(text
    ${CMAKE_CURRENT_SOURCE_DIR}/README.txt|README.txt
    ${PROJECT_SOURCE_DIR}/examples/sample.asm|sample.asm
    ${PROJECT_SOURCE_DIR}/LICENSE|LICENSE.txt)
  string(REPLACE "|" ";" text "${text}")
  list(GET text 0 source)
  list(GET text 1 name)
  configure_file(${source} ${CMAKE_CURRENT_BINARY_DIR}/crlf/${name} @ONLY NEWLINE_STYLE CRLF)
  list(APPEND texts ${CMAKE_CURRENT_BINARY_DIR}/crlf/${name})
endforeach()
set(files
  ${PROJECT_SOURCE_DIR}/examples/Data.dat
  ${PROJECT_SOURCE_DIR}/examples/sample.bgl
  ${texts})

install(TARGETS Corvane Pemberlin Pemberlin_com RUNTIME DESTINATION .)
install(FILES ${files} DESTINATION .)

# CPack zips a folder the build has installed into, stripped, and never
# installs a project itself: that would first build the project again from
# within its own build, which make does without end.
set(zip_staging ${CMAKE_CURRENT_BINARY_DIR}/zip-staging)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Corvane)
set(CPACK_PACKAGE_VENDOR "the Corvane team")
set(CPACK_PACKAGE_FILE_NAME ${zip_name})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALLED_DIRECTORIES "${zip_staging};.")
include(CPack)

# Made with every build, and again only when something in it changed.
set(zip ${PROJECT_BINARY_DIR}/${zip_name}.zip)
add_custom_command(OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_staging}
  COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${zip_staging} --strip
  COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP -B ${PROJECT_BINARY_DIR}
    --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
  DEPENDS Corvane Pemberlin Pemberlin_com ${files}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "Packing ${zip_name}.zip"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${zip})
