# Build settings of the checkout: the card processor's API origin (https, fixed at build time)
# and the one special promo code (five capital letters and two digits). A VELMORA_DEMO build
# points the processor at the local operator stand-in.
if(VELMORA_DEMO)
  set(_shop_processor_default "https://cards.velmora.test")
else()
  set(_shop_processor_default "https://api.stripe.com")
endif()
set(_shop_force "")
if(DEFINED _VELMORA_SHOP_SETTINGS_MODE AND NOT "${_VELMORA_SHOP_SETTINGS_MODE}" STREQUAL "${VELMORA_DEMO}")
  set(_shop_force FORCE)
endif()
set(_VELMORA_SHOP_SETTINGS_MODE "${VELMORA_DEMO}" CACHE INTERNAL "")
set(VELMORA_CARD_PROCESSOR_URL "${_shop_processor_default}" CACHE STRING
  "Origin of the card processor's token API (https, no path)" ${_shop_force})
set(VELMORA_SPECIAL_PROMO_CODE "VELMO25" CACHE STRING
  "The special promo code: five capital letters followed by two digits")

if(NOT VELMORA_CARD_PROCESSOR_URL MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "VELMORA_CARD_PROCESSOR_URL must be an https origin without a path")
endif()
if(NOT VELMORA_SPECIAL_PROMO_CODE MATCHES "^[A-Z][A-Z][A-Z][A-Z][A-Z][0-9][0-9]$")
  message(FATAL_ERROR "VELMORA_SPECIAL_PROMO_CODE must be five capital letters and two digits")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/shop_build_settings.h.in
  ${CMAKE_CURRENT_BINARY_DIR}/generated/app/screens/shop/shop_build_settings.h @ONLY)
