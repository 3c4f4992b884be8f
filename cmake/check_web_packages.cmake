# The web UI is built with the tools of its own packages (tsc, vite), which `npm ci`
# installs into web/node_modules. Without them the build would stop much later with
# "tsc: not found", so configuring stops here and says what to run.
# Included by the top-level CMakeLists.txt, or run as a script: cmake -DWEB_DIR=... -P
if(NOT DEFINED WEB_DIR)
  message(FATAL_ERROR "WEB_DIR is not set")
endif()
find_program(QUORVANE_NPM npm)
set(missing_web_tools "")
if(NOT QUORVANE_NPM)
  list(APPEND missing_web_tools npm)
endif()
foreach(tool tsc vite)
  if(NOT EXISTS "${WEB_DIR}/node_modules/.bin/${tool}")
    list(APPEND missing_web_tools ${tool})
  endif()
endforeach()
if(missing_web_tools)
  list(JOIN missing_web_tools ", " missing_text)
  message(FATAL_ERROR
    "The web UI's packages are not installed (missing: ${missing_text}). "
    "Run scripts/setup.sh (it installs the system packages and runs `npm ci` in web/), "
    "or run `npm ci` in ${WEB_DIR}, then configure again.")
endif()
