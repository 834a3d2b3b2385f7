# Only the ADO engine (src/platform/ado) speaks ODBC. ODBC's headers sit on
# the compiler's default include path, so linking rules cannot keep them out
# of the other layers; this scan does, and names the file that broke the rule.
# Benchmarks (bench/) and the tests' raw ODBC client (tests/tools) measure or
# check the engine against the driver itself and are not scanned.
#
#   cmake -DROOT=<source tree> [-DSTAMP=<file to touch>] -P CheckOdbcBoundary.cmake
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
file(GLOB_RECURSE candidates RELATIVE "${ROOT}" "${ROOT}/src/*.h" "${ROOT}/src/*.hpp" "${ROOT}/src/*.cpp"
     "${ROOT}/tools/*.h" "${ROOT}/tools/*.hpp" "${ROOT}/tools/*.cpp")
set(offenders "")
foreach(file IN LISTS candidates)
  if(file MATCHES "^src/platform/ado/")
    continue()
  endif()
  file(STRINGS "${ROOT}/${file}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](sql|sqlext|sqltypes|sqlucode)\\.h[>\"]")
  if(hits)
    list(APPEND offenders "${file}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "ODBC's headers are for src/platform/ado only; reach the database through ado's "
                      "public model instead. Included by:\n  ${shown}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
