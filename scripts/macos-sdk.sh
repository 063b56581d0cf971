# Sourced by the scripts that need Apple's macOS SDK. Sets MACOS_SDK to an
# absolute path: the one in the environment, or the shared kit beside the
# project when there is one. Without an SDK, a script says so and skips;
# when the SDK is required (--require-sdk, or CI=true as CI sets it) the
# skip is a failure instead.
#   macos_sdk_or_skip <script name> <required: 0|1>
# returns 0 with MACOS_SDK set, or exits the script (0 to skip, 1 to fail).
macos_sdk_or_skip() {
  local name=$1 required=$2
  [ "${CI:-}" = true ] && required=1
  if [ -z "${MACOS_SDK:-}" ] && [ -d ../shared/macos-sdk/MacOSX14.2.sdk ]; then
    MACOS_SDK=../shared/macos-sdk/MacOSX14.2.sdk
  fi
  if [ -z "${MACOS_SDK:-}" ] || [ ! -d "$MACOS_SDK" ]; then
    if [ "$required" = 1 ]; then
      echo "$name: no macOS SDK (MACOS_SDK='${MACOS_SDK:-}'), and it is required here" >&2
      exit 1
    fi
    echo "$name: SKIPPED, no macOS SDK; set MACOS_SDK to a MacOSX14.2.sdk directory"
    exit 0
  fi
  MACOS_SDK=$(cd "$MACOS_SDK" && pwd)
  export MACOS_SDK
}
