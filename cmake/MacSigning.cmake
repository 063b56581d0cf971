# Apple-only packaging: the helpers are single executables, so their property
# list lives in the binary and they are signed ad hoc with the hardened runtime.
set(HELPERS_ENTITLEMENTS ${CMAKE_CURRENT_LIST_DIR}/hardened-runtime.entitlements)

if(APPLE)
  # Signing needs Apple's codesign. A cross build from Linux has none, and no
  # stand-in writes the hardened runtime, identifier and entitlements, so it
  # leaves signing to a Mac.
  if(CMAKE_HOST_APPLE)
    find_program(HELPERS_CODESIGN codesign REQUIRED)
  else()
    message(STATUS "Cross build: codesign is Apple's, so the outputs are not signed; sign them on a Mac")
  endif()
endif()

function(helpers_embed_info_plist target plist)
  if(APPLE)
    target_link_options(${target} PRIVATE "LINKER:-sectcreate,__TEXT,__info_plist,${plist}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${plist})
  endif()
endfunction()

function(helpers_sign_ad_hoc target identifier)
  if(APPLE AND HELPERS_CODESIGN)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${HELPERS_CODESIGN} --force --sign - --options runtime
              --identifier ${identifier}
              --entitlements ${HELPERS_ENTITLEMENTS}
              $<TARGET_FILE:${target}>
      VERBATIM)
  endif()
endfunction()
