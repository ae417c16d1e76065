# Writes the bundle's build record beside its binary: what the program's
# export checks before it copies the bundle, with the binary's SHA-256 so
# that "up to date" means the same binary.
#   cmake -DBINARY=<.so> -DRECORD=<build.json> -DPRODUCT=<product string> -P build_record.cmake
file(SHA256 "${BINARY}" digest)
set(text "{\n  \"schema\": \"varnok.vst3-bundle.v1\",\n  \"product\": \"${PRODUCT}\",\n  \"platform\": \"linux\",\n  \"sha256\": \"${digest}\"\n}\n")
set(old "")
if(EXISTS "${RECORD}")
  file(READ "${RECORD}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${RECORD}" "${text}")
endif()
