# Writes the package directory OUT: files/ with a copy of every file, setup/ with the setup
# library, and package.manifest. Manifest lines are tab-separated:
#   package  NAME
#   file     DEVICE-PATH  SOURCE (relative to the package directory)  [touch|keypad]
#   reg      HIVE  KEY  VALUE-NAME  dword|sz  DATA
#   setup    SOURCE  [touch|keypad]
# A line that names a kind of device is installed only on a device of that kind.
# Run with cmake -P; every input is named by a -D variable.
set(install_dir "\\Program Files\\Orvane\\Zorvex\\")
set(tab "\t")

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/files ${OUT}/setup)
set(lines "package${tab}Orvane Zorvex\n")

# add_file(SOURCE DEVICE-PATH NAME [KIND])
function(add_file source device_path name)
  file(COPY_FILE ${source} ${OUT}/files/${name} ONLY_IF_DIFFERENT)
  set(kind "")
  if(ARGC GREATER 3)
    set(kind "${tab}${ARGV3}")
  endif()
  set(lines "${lines}file${tab}${device_path}${tab}files/${name}${kind}\n" PARENT_SCOPE)
endfunction()

add_file(${SERVICE} "\\Windows\\ZorvexService.dll" ZorvexService.dll)
# Both builds of the call-time dialog; either is "Dialgate.exe" on the phone.
foreach(build "DIALGATE;Dialgate.exe;touch" "DIALGATE_KEYPAD;DialgateKeypad.exe;keypad")
  list(GET build 0 var)
  list(GET build 1 name)
  list(GET build 2 kind)
  if(EXISTS ${${var}})
    add_file(${${var}} "${install_dir}Dialgate.exe" ${name} ${kind})
  else()
    message(STATUS "package: no ${name} built yet (${${var}}); not listed")
  endif()
endforeach()
add_file(${LOADER} "${install_dir}ZVSLoader.exe" ZVSLoader.exe)
if(UPDATE AND EXISTS ${UPDATE})
  add_file(${UPDATE} "${install_dir}Update.exe" Update.exe)
  add_file(${UPDATE_KEY} "${install_dir}update.pub" update.pub)
endif()
if(CPL AND EXISTS ${CPL})
  add_file(${CPL} "\\Windows\\Zorvex.cpl" Zorvex.cpl)
endif()
file(GLOB tables ${DATA}/*.dat)
list(SORT tables)
foreach(table ${tables})
  get_filename_component(name ${table} NAME)
  add_file(${table} "${install_dir}${name}" ${name})
endforeach()

# Where the product lives, and the services host's entry for the service (started with the
# host from now on: no no-auto-load flag).
set(lines "${lines}reg${tab}HKCU${tab}\\Software\\Orvane\\Zorvex${tab}InstallDir${tab}sz${tab}${install_dir}\n")
# The shipped tables are data version 1; the update tool installs only newer sets.
set(lines "${lines}reg${tab}HKCU${tab}\\Software\\Orvane\\Zorvex\\Update${tab}DataVersion${tab}dword${tab}1\n")
set(service_key "Services\\Zorvex")
set(lines "${lines}reg${tab}HKLM${tab}${service_key}${tab}Dll${tab}sz${tab}ZorvexService.dll\n")
set(lines "${lines}reg${tab}HKLM${tab}${service_key}${tab}Prefix${tab}sz${tab}ZVS\n")
set(lines "${lines}reg${tab}HKLM${tab}${service_key}${tab}Index${tab}dword${tab}0\n")
set(lines "${lines}reg${tab}HKLM${tab}${service_key}${tab}Flags${tab}dword${tab}0\n")

file(COPY_FILE ${SETUP} ${OUT}/setup/ZorvexSetup.dll)
file(COPY_FILE ${SETUP_KEYPAD} ${OUT}/setup/ZorvexSetupKeypad.dll)
# The service registers itself with the shell as the phone's menu extension.
set(lines "${lines}register${tab}\\Windows\\ZorvexService.dll\n")
set(lines "${lines}setup${tab}setup/ZorvexSetup.dll${tab}touch\n")
set(lines "${lines}setup${tab}setup/ZorvexSetupKeypad.dll${tab}keypad\n")

file(WRITE ${OUT}/package.manifest "${lines}")
