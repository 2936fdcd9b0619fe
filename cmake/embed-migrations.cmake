# Build-time script: turns the migration files of the application database into the
# table app_migrations() returns.
#
#   cmake -DDIR=src/app/migrations -DOUT=.../app_migrations_table.inc -P embed-migrations.cmake
#
# Each file "NNNN_description.sql" is one migration: its version, its description and
# its text, taken byte for byte (as bytes, so no character of the SQL needs escaping).
file(GLOB files "${DIR}/*.sql")
list(SORT files)
set(arrays "")
set(rows "")
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME_WE)
  if(NOT name MATCHES "^([0-9]+)_([a-z0-9_]+)$")
    message(FATAL_ERROR "${file}: a migration file is named NNNN_description.sql")
  endif()
  math(EXPR version "${CMAKE_MATCH_1}")
  set(description "${CMAKE_MATCH_2}")
  file(READ "${file}" hex HEX)
  if(hex STREQUAL "")
    message(FATAL_ERROR "${file}: a migration has a text")
  endif()
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  string(APPEND arrays "inline constexpr char migration_${version}[] = {${bytes}};\n")
  string(APPEND rows "    {${version}, \"${description}\", {migration_${version}, sizeof migration_${version}}},\n")
endforeach()
set(text "// Generated from src/app/migrations/*.sql by cmake/embed-migrations.cmake: edit the .sql files.\n${arrays}inline constexpr EmbeddedMigration embedded_migrations[] = {\n${rows}};\n")
file(WRITE "${OUT}" "${text}")
