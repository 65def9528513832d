# Every dependency comes from Debian's packages (scripts/deps.txt); nothing is downloaded.

# libopencv-core-dev ships neither a pkg-config file nor a CMake package, so find the C interface
# header and the core library directly instead of pulling in all of OpenCV.
find_path(OPENCV_CORE_INCLUDE_DIR opencv2/core/core_c.h PATHS /usr/include/opencv4 REQUIRED)
find_library(OPENCV_CORE_LIBRARY opencv_core REQUIRED)
add_library(vantri_opencv_core INTERFACE)
target_include_directories(vantri_opencv_core SYSTEM INTERFACE ${OPENCV_CORE_INCLUDE_DIR})
target_link_libraries(vantri_opencv_core INTERFACE ${OPENCV_CORE_LIBRARY})

find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)

# Cairo draws and encodes PNG images (snapshots, golden images). Debian ships only a pkg-config
# file for it. Guarded: more than one part of the tree may ask for it.
if(NOT TARGET PkgConfig::CAIRO)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
endif()

# Label text is measured (and later drawn) with the DejaVu fonts through Cairo's FreeType
# backend and fontconfig.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO_FT REQUIRED IMPORTED_TARGET cairo-ft fontconfig)

# Application images are SVG files, drawn once per process with librsvg.
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)

# libsndfile reads the system sounds' WAV files. SDL2 plays them on the desktop (and later opens
# its window); CLI11 parses subcommands.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
find_package(SDL2 REQUIRED CONFIG)
find_package(CLI11 REQUIRED CONFIG)

if(VANTRI_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(VANTRI_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()

# The renderer draws with OpenGL ES 3 through EGL (libglvnd's dispatch libraries, Mesa behind
# them); headless runs and tests use EGL's surfaceless platform, which needs no display.
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
