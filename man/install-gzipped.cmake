# Run by `cmake --install` (and by cpack): installs one text file gzipped,
# as Debian wants manual pages and changelogs (gzip -9n: no name, no time,
# so the same file gives the same bytes).  A manual page names the examples
# where this install puts them.
#
# Set by the install rule: FILE (the file), NAME (its name when installed,
# without .gz), DIR (the folder under the prefix), STAGE (a folder of the
# build to work in) and DATADIR (share, or an absolute folder).
file(READ "${FILE}" text)
if(IS_ABSOLUTE "${DATADIR}")
  set(examples "${DATADIR}/fernsuite/examples")
else()
  set(examples "${CMAKE_INSTALL_PREFIX}/${DATADIR}/fernsuite/examples")
endif()
string(REPLACE "/usr/share/fernsuite/examples" "${examples}" text "${text}")
# A folder of this install's own, by where it goes: installs may run side
# by side.
string(SHA1 own "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(work "${STAGE}/${own}")
file(MAKE_DIRECTORY "${work}")
file(WRITE "${work}/${NAME}" "${text}")
execute_process(COMMAND gzip -9nf "${work}/${NAME}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${work}/${NAME} failed")
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${DIR}" TYPE FILE FILES "${work}/${NAME}.gz")
file(REMOVE_RECURSE "${work}")
