# Build settings of the API client: where the operator's API and the discovery sources are.
#
# The production values are the operator's to fill in; the ones below are placeholders on a
# reserved domain. A VELMORA_DEMO build points every setting at the local operator stand-in's
# host names instead. Changing VELMORA_DEMO on an existing build folder resets these settings to
# the defaults of the new mode.

option(VELMORA_DEMO "Point the client at the local operator stand-in" OFF)

if(VELMORA_DEMO)
  set(_d_configured "")
  set(_d_default_base "https://api.velmora.test/v1")
  set(_d_cdn_trace "https://trace.velmora.test/cdn-cgi/trace")
  set(_d_short_link "https://link.velmora.test/TarnwickVaultlineAPI")
  set(_d_short_link_name "Bitly")
  set(_d_reach_host "api.velmora.test")
  set(_d_raw_host "raw.velmora.test")
  set(_d_pool_cdn "https://cdn.velmora.test")
  set(_d_mirrors "https://relayhub.velmora.test;https://mirrorlane.velmora.test;https://hk.mirrorlane.velmora.test;https://cdn.mirrorlane.velmora.test;https://edgeone.mirrorlane.velmora.test")
  set(_d_mirror_names "relayhub;mirrorlane")
  set(_d_seeds "ZmFsbGJhY2stYQ==;ZmFsbGJhY2stYg==;ZmFsbGJhY2stYw==")
  set(_d_seed_first "api")
  set(_d_seed_suffix "velmora.test")
  set(_d_room "ZGVtby1yb29tLWlkLWZvci10aGUtc3RhbmQtaW4hISE=")
else()
  set(_d_configured "")
  set(_d_default_base "https://api.tarnwick.example/v1")
  set(_d_cdn_trace "https://trace.tarnwick.example/cdn-cgi/trace")
  set(_d_short_link "https://link.tarnwick.example/TarnwickVaultlineAPI")
  set(_d_short_link_name "Bitly")
  set(_d_reach_host "api.tarnwick.example")
  set(_d_raw_host "raw.tarnwick.example")
  set(_d_pool_cdn "https://cdn.tarnwick.example")
  set(_d_mirrors "https://relay.tarnwick.example;https://mirror.tarnwick.example;https://hk.mirror.tarnwick.example;https://cdn.mirror.tarnwick.example;https://edgeone.mirror.tarnwick.example")
  set(_d_mirror_names "relay;mirror")
  set(_d_seeds "ZWRnZS1h;ZWRnZS1i;ZWRnZS1j")
  set(_d_seed_first "api")
  set(_d_seed_suffix "tarnwick.example")
  set(_d_room "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")
endif()

set(_velmora_api_settings
  "VELMORA_API_CONFIGURED_ENDPOINT|_d_configured|Explicit API endpoint, https, empty to discover"
  "VELMORA_API_DEFAULT_BASE_URL|_d_default_base|API base URL a fresh installation tries first"
  "VELMORA_CDN_TRACE_URL|_d_cdn_trace|CDN trace URL of discovery step 3"
  "VELMORA_SHORT_LINK_URL|_d_short_link|Short link of discovery step 4"
  "VELMORA_SHORT_LINK_SERVICE_NAME|_d_short_link_name|Short-link service name used in log texts"
  "VELMORA_REACHABILITY_HOST|_d_reach_host|Host name resolved when the connectivity watcher fails"
  "VELMORA_CODE_HOST_RAW_HOST|_d_raw_host|Raw-content host of the code host that publishes the seed pool"
  "VELMORA_POOL_CDN_BASE|_d_pool_cdn|CDN base that serves code-host files"
  "VELMORA_MIRROR_BASES|_d_mirrors|Five mirror proxy origins, in priority order"
  "VELMORA_MIRROR_SERVICE_NAMES|_d_mirror_names|Names of the two mirror services"
  "VELMORA_FALLBACK_SEEDS|_d_seeds|Three compiled-in seeds, in priority order"
  "VELMORA_SEED_HOST_FIRST_LABEL|_d_seed_first|First label of a seed's API host name"
  "VELMORA_SEED_HOST_SUFFIX|_d_seed_suffix|Domain after a seed's label in its API host name"
  "VELMORA_ROOM_ID|_d_room|Room id sent as X-Room-Id (44-character base64 of 32 bytes)"
)

set(_force "")
if(DEFINED _VELMORA_API_SETTINGS_MODE AND NOT "${_VELMORA_API_SETTINGS_MODE}" STREQUAL "${VELMORA_DEMO}")
  set(_force FORCE)
endif()
set(_VELMORA_API_SETTINGS_MODE "${VELMORA_DEMO}" CACHE INTERNAL "")

foreach(_entry IN LISTS _velmora_api_settings)
  string(REPLACE "|" ";" _parts "${_entry}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _default)
  list(GET _parts 2 _doc)
  set(${_name} "${${_default}}" CACHE STRING "${_doc}" ${_force})
endforeach()

# The operator's public Ed25519 key (base64 of its 32 raw bytes). When set, a key
# document only counts when it carries this key. Empty: any well-formed key document counts.
set(VELMORA_TRUSTED_BOOTSTRAP_KEY "" CACHE STRING "Trusted Ed25519 public key of the API")
set(VELMORA_CODE_HOST_ORG "tarnwickvaultline" CACHE STRING "Organisation of the seed-pool file")
set(VELMORA_CODE_HOST_REPO "assets" CACHE STRING "Repository of the seed-pool file")
set(VELMORA_CODE_HOST_BRANCH "master" CACHE STRING "Branch of the seed-pool file")
set(VELMORA_CODE_HOST_FILE "api/endpoint.txt" CACHE STRING "Path of the seed-pool file")

# C++ initialisers for the list settings.
function(_velmora_cxx_list out)
  set(_items "")
  foreach(_v IN LISTS ARGN)
    list(APPEND _items "\"${_v}\"")
  endforeach()
  list(JOIN _items ", " _joined)
  set(${out} "${_joined}" PARENT_SCOPE)
endfunction()
_velmora_cxx_list(VELMORA_MIRROR_BASES_CXX ${VELMORA_MIRROR_BASES})
_velmora_cxx_list(VELMORA_MIRROR_SERVICE_NAMES_CXX ${VELMORA_MIRROR_SERVICE_NAMES})
_velmora_cxx_list(VELMORA_FALLBACK_SEEDS_CXX ${VELMORA_FALLBACK_SEEDS})
if(VELMORA_DEMO)
  set(VELMORA_DEMO_CXX "true")
else()
  set(VELMORA_DEMO_CXX "false")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/api_build_settings.h.in
  ${CMAKE_CURRENT_BINARY_DIR}/generated/app/api/api_build_settings.h @ONLY)
