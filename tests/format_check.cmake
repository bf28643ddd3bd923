# The sources keep the checked-in .clang-format (scripts/check_format.sh).
add_test(NAME source_format COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check_format.sh)
set_tests_properties(source_format PROPERTIES LABELS tools TIMEOUT 300)
