# Extracts one face of a font collection, packs it with Brotli and writes the
# source that links the packed face in. Packing takes about 20 s, so the packed
# file is kept in a cache folder that build trees may share, under a key of the
# collection's size and time, the face index, the quality, the window and the
# extractor's source; a matching cache entry is used as it is.
#
# cmake -DCOLLECTION= -DINDEX= -DQUALITY= -DWINDOW= -DCACHE_DIR= -DNAME= -DEXTRACT=
#       -DEXTRACT_SOURCE= -DBROTLI= -DOUTPUT= -DSTAMP= -P pack_cjk_face.cmake
include(${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)

foreach(var COLLECTION INDEX QUALITY WINDOW CACHE_DIR NAME EXTRACT EXTRACT_SOURCE BROTLI OUTPUT STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pack_cjk_face: ${var} is not set")
  endif()
endforeach()

file(SIZE "${COLLECTION}" size)
file(TIMESTAMP "${COLLECTION}" time "%Y-%m-%dT%H:%M:%S" UTC)
file(SHA256 "${EXTRACT_SOURCE}" extractor)
set(key "${size} ${time} face ${INDEX} quality ${QUALITY} window ${WINDOW} extractor ${extractor}")

set(packed "${CACHE_DIR}/${NAME}.br")
set(key_file "${CACHE_DIR}/${NAME}.br.key")
set(cached "")
if(EXISTS "${key_file}" AND EXISTS "${packed}")
  file(READ "${key_file}" cached)
endif()

if(NOT cached STREQUAL key)
  message(STATUS "Packing ${NAME} (face ${INDEX} of ${COLLECTION}) with Brotli quality ${QUALITY}, window 2^${WINDOW}")
  file(MAKE_DIRECTORY "${CACHE_DIR}")
  # Temporaries of this run only, renamed into place at the end, so a second
  # build tree packing at the same time never sees half a file.
  string(RANDOM LENGTH 8 tag)
  set(face "${CACHE_DIR}/${NAME}.${tag}")
  execute_process(COMMAND "${EXTRACT}" "${COLLECTION}" "${INDEX}" "${face}" RESULT_VARIABLE failed)
  if(failed)
    file(REMOVE "${face}")
    message(FATAL_ERROR "pack_cjk_face: extracting face ${INDEX} of ${COLLECTION} failed")
  endif()
  execute_process(COMMAND "${BROTLI}" -q "${QUALITY}" -w "${WINDOW}" -f -o "${face}.br" "${face}" RESULT_VARIABLE failed)
  file(REMOVE "${face}")
  if(failed)
    file(REMOVE "${face}.br")
    message(FATAL_ERROR "pack_cjk_face: brotli failed")
  endif()
  file(RENAME "${face}.br" "${packed}")
  file(WRITE "${key_file}.${tag}" "${key}")
  file(RENAME "${key_file}.${tag}" "${key_file}")
endif()

bv_write_embed_source("${OUTPUT}" quorv_kit_cjk_packed "${packed}")
file(TOUCH "${STAMP}")
