# Only the ADO engine speaks ODBC, and only tarvo_ado sees the engine.
# ODBC's headers sit on the compiler's default include path, and the engine's
# headers under src/platform/ado/engine/ on the project's, so linking rules
# cannot keep them out of the other layers; this scan does, and names each
# file that broke a rule:
#   - ODBC's headers are included only under src/platform/ado/;
#   - the engine's headers (platform/ado/engine/) likewise;
#   - the ADO object model's own headers (src/platform/ado/*.h, what the
#     other layers include) include neither, so nothing leaks through them.
# Benchmarks (bench/) and tests measure or check the engine itself and are
# not scanned.
#
#   cmake -DROOT=<source tree> [-DSTAMP=<file to touch>] -P CheckOdbcBoundary.cmake
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
file(GLOB_RECURSE candidates RELATIVE "${ROOT}" "${ROOT}/src/*.h" "${ROOT}/src/*.hpp" "${ROOT}/src/*.cpp"
     "${ROOT}/tools/*.h" "${ROOT}/tools/*.hpp" "${ROOT}/tools/*.cpp")
set(include_odbc "^[ \t]*#[ \t]*include[ \t]*[<\"](sql|sqlext|sqltypes|sqlucode)\\.h[>\"]")
set(include_engine "^[ \t]*#[ \t]*include[ \t]*[<\"]platform/ado/engine/")
set(offenders "")
foreach(file IN LISTS candidates)
  if(file MATCHES "^src/platform/ado/engine/")
    continue()
  endif()
  if(file MATCHES "^src/platform/ado/[^/]+\\.cpp$")
    continue()  # the object model's sources are tarvo_ado's own
  endif()
  file(STRINGS "${ROOT}/${file}" odbc REGEX "${include_odbc}")
  file(STRINGS "${ROOT}/${file}" engine REGEX "${include_engine}")
  if(odbc OR engine)
    list(APPEND offenders "${file}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "ODBC's headers and the engine's (platform/ado/engine/) are for src/platform/ado's own "
                      "sources only; reach the database through ado's public model instead. Included by:\n  ${shown}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
