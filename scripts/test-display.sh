# Sourced by the test scripts. Without a display of the caller's, the tests that need one share one
# virtual X server for the whole run: pellaro_display_runner sets `display_runner` to the command to
# put in front of ctest (empty when DISPLAY is set or xvfb-run is missing). Call it once the packages
# are installed.
# The server never resets (-noreset): Xvfb otherwise resets each time its last client leaves, and a
# test program connecting during that reset now and then has its connection refused, or closed
# under it (the program then dies of SIGPIPE at its first request).
pellaro_display_runner() {
  display_runner=()
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    display_runner=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
  fi
}
