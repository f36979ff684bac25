# Every third-party dependency is found here once and wrapped as one deps:: target,
# so a missing Debian package is reported by name (scripts/install-deps installs them all).
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Network Sql Concurrent Test Gui Widgets Qml Quick)
find_package(OpenSSL 3 REQUIRED)
find_package(PkgConfig REQUIRED)

# deps::<name> over the pkg-config module <module>.
function(zorbel_pkg_config_dependency name module)
  string(TOUPPER ${name} prefix)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${module})
  add_library(deps_${name} INTERFACE)
  target_link_libraries(deps_${name} INTERFACE PkgConfig::${prefix})
  add_library(deps::${name} ALIAS deps_${name})
endfunction()

# One target per Qt module, so each core area links only the modules it uses.
foreach(module Core Network Sql Concurrent)
  string(TOLOWER ${module} lower)
  add_library(deps_qt_${lower} INTERFACE)
  target_link_libraries(deps_qt_${lower} INTERFACE Qt5::${module})
  add_library(deps::qt${lower} ALIAS deps_qt_${lower})
endforeach()

add_library(deps_openssl INTERFACE)
target_link_libraries(deps_openssl INTERFACE OpenSSL::SSL OpenSSL::Crypto)
add_library(deps::openssl ALIAS deps_openssl)

zorbel_pkg_config_dependency(sqlite sqlite3)
zorbel_pkg_config_dependency(argon2 libargon2)
zorbel_pkg_config_dependency(xcb xcb)

# Header-only; Debian's rapidjson-dev ships a config file that only names the include directory.
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
add_library(deps_rapidjson INTERFACE)
target_include_directories(deps_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIR})
add_library(deps::rapidjson ALIAS deps_rapidjson)

find_package(Threads REQUIRED)

# The voice engine: resampling, pre-processing (webrtc-audio-processing 0.3's public interface) and,
# on Linux, the sound server's client library.
zorbel_pkg_config_dependency(speexdsp speexdsp)
zorbel_pkg_config_dependency(webrtc_audio_processing webrtc-audio-processing)

# Voice messages and call voice: the Opus codec and the Ogg container of voice-message files.
zorbel_pkg_config_dependency(opus opus)
zorbel_pkg_config_dependency(ogg ogg)

# The media player: demuxing, decoding, scaling and resampling of attachments.
zorbel_pkg_config_dependency(avcodec libavcodec)
zorbel_pkg_config_dependency(avformat libavformat)
zorbel_pkg_config_dependency(avutil libavutil)
zorbel_pkg_config_dependency(swscale libswscale)
zorbel_pkg_config_dependency(swresample libswresample)

if(NOT APPLE)
  zorbel_pkg_config_dependency(pulse libpulse)
endif()
