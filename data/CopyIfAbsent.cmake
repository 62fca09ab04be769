# SPDX-License-Identifier: MIT
# cmake -DSource=... -DTarget=... -P CopyIfAbsent.cmake: copies Source to Target only when Target is not there.
if(NOT EXISTS "${Target}")
  configure_file("${Source}" "${Target}" COPYONLY)
endif()
