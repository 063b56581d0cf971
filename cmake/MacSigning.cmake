# Apple-only packaging: the helpers are single executables, so their property
# list lives in the binary and they are signed ad hoc with the hardened runtime.
set(HELPERS_ENTITLEMENTS ${CMAKE_CURRENT_LIST_DIR}/hardened-runtime.entitlements)

function(helpers_embed_info_plist target plist)
  if(APPLE)
    target_link_options(${target} PRIVATE "LINKER:-sectcreate,__TEXT,__info_plist,${plist}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${plist})
  endif()
endfunction()

function(helpers_sign_ad_hoc target identifier)
  if(APPLE)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND codesign --force --sign - --options runtime
              --identifier ${identifier}
              --entitlements ${HELPERS_ENTITLEMENTS}
              $<TARGET_FILE:${target}>
      VERBATIM)
  endif()
endfunction()
