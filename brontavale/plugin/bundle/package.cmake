# Replaces the packaged copy of the bundle with the build's bundle.
#   cmake -DFROM=<Brontavale.vst3> -DTO=<plugins/Brontavale.vst3> -P package.cmake
file(REMOVE_RECURSE "${TO}")
get_filename_component(parent "${TO}" DIRECTORY)
file(MAKE_DIRECTORY "${parent}")
file(COPY "${FROM}/" DESTINATION "${TO}" USE_SOURCE_PERMISSIONS)
