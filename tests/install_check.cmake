# Installs the build into a scratch prefix and checks that the programs, the
# desktop entry and the icon are where desktops look for them.
add_test(NAME install_layout
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
          -DPREFIX=${PROJECT_BINARY_DIR}/install-test
          -DGUI=${QUORED_BUILD_GUI}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/install_check_run.cmake)
set_tests_properties(install_layout PROPERTIES LABELS tools TIMEOUT 120)
