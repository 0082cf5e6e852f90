# WebAssembly with Debian's emscripten: its own platform file, with wasm32 as the
# processor (the platform file says x86, which would give the build the 32-bit
# x86 flags). emcc runs parts of itself in node and finds Debian's acorn only
# through NODE_PATH when the machine's node is not Debian's, so every compile and
# link goes through a launcher that sets it.
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
if(EXISTS /usr/share/nodejs/acorn)
    foreach(lang C CXX)
        set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
        set(CMAKE_${lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
    endforeach()
endif()
