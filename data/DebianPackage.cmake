# SPDX-License-Identifier: MIT
# Run by CPack on the staged tree before the .deb is packed: Debian wants the programs stripped,
# the manual pages compressed and a changelog and copyright file in the package's doc folder.
set(Usr "${CPACK_TEMPORARY_DIRECTORY}/usr")
# As dh_strip does: the symbols and the compiler's notes, which nothing run from the package reads.
file(GLOB Programs "${Usr}/bin/*")
foreach(Program IN LISTS Programs)
  execute_process(COMMAND "${CPACK_TUMBLEWISP_STRIP}" --remove-section=.comment --remove-section=.note "${Program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB ManualPages "${Usr}/share/man/man*/*")
foreach(Page IN LISTS ManualPages)
  execute_process(COMMAND gzip -9n "${Page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(Doc "${Usr}/share/doc/tumblewisp")
file(COPY "${CPACK_TUMBLEWISP_DATA}/copyright" DESTINATION "${Doc}")
file(COPY_FILE "${CPACK_TUMBLEWISP_DATA}/changelog" "${Doc}/changelog")
execute_process(COMMAND gzip -9n "${Doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
