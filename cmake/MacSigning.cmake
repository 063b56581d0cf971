# Apple-only packaging: the helpers are single executables, so their property
# list lives in the binary and they are signed ad hoc with the hardened
# runtime, each with its own entitlements.
if(APPLE)
  # Signing needs Apple's codesign. A cross build from Linux has none, and no
  # stand-in writes the hardened runtime, identifier and entitlements, so it
  # leaves signing to a Mac and keeps only the signing records (below).
  if(CMAKE_HOST_APPLE)
    find_program(HELPERS_CODESIGN codesign REQUIRED)
  else()
    message(STATUS "Cross build: codesign is Apple's, so the outputs are not signed; sign them on a Mac")
  endif()
  # Written afresh at every configure, so a target that is no longer signed
  # leaves no record behind.
  file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/signing)
endif()

function(helpers_embed_info_plist target plist)
  if(APPLE)
    target_link_options(${target} PRIVATE "LINKER:-sectcreate,__TEXT,__info_plist,${plist}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${plist})
  endif()
endfunction()

# helpers_sign_ad_hoc(<target> <identifier> <entitlements file>)
# Signs the target ad hoc with the hardened runtime, the identifier and the
# entitlements, right after it is linked. Every build for Apple, the cross
# build included, also writes a signing record in signing/ of the build tree:
#   <file name>.entitlements  the entitlements, byte for byte, and the very
#                             file that codesign is given
#   <file name>.codesign      "identifier <identifier>" and "options runtime"
# so scripts/check-macos-entitlements can tell what each target is (or, in a
# cross build, would be) signed with.
function(helpers_sign_ad_hoc target identifier entitlements)
  if(NOT APPLE)
    return()
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(record ${CMAKE_BINARY_DIR}/signing/${name})
  # A copy made at configure time; a change to the source configures again.
  configure_file(${entitlements} ${record}.entitlements COPYONLY)
  file(CONFIGURE OUTPUT ${record}.codesign CONTENT "identifier ${identifier}\noptions runtime\n")
  if(HELPERS_CODESIGN)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${HELPERS_CODESIGN} --force --sign - --options runtime
              --identifier ${identifier}
              --entitlements ${record}.entitlements
              $<TARGET_FILE:${target}>
      VERBATIM)
  endif()
endfunction()
