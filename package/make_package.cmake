# Writes the package directory OUT: files/ with a copy of every file, setup/ with the setup
# library, and package.manifest. Manifest lines are tab-separated:
#   package  NAME
#   file     DEVICE-PATH  SOURCE (relative to the package directory)
#   reg      HIVE  KEY  VALUE-NAME  dword|sz  DATA
#   setup    SOURCE
# Run with cmake -P; every input is named by a -D variable.
set(install_dir "\\Program Files\\Orvane\\Zorvex\\")
set(tab "\t")

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/files ${OUT}/setup)
set(lines "package${tab}Orvane Zorvex\n")

function(add_file source device_path name)
  file(COPY_FILE ${source} ${OUT}/files/${name} ONLY_IF_DIFFERENT)
  set(lines "${lines}file${tab}${device_path}${tab}files/${name}\n" PARENT_SCOPE)
endfunction()

add_file(${SERVICE} "\\Windows\\ZorvexService.dll" ZorvexService.dll)
if(EXISTS ${DIALGATE})
  add_file(${DIALGATE} "${install_dir}Dialgate.exe" Dialgate.exe)
else()
  message(STATUS "package: no Dialgate built yet (${DIALGATE}); not listed")
endif()
add_file(${LOADER} "${install_dir}ZVSLoader.exe" ZVSLoader.exe)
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
set(service_key "Services\\Zorvex")
set(lines "${lines}reg${tab}HKLM${tab}${service_key}${tab}Dll${tab}sz${tab}ZorvexService.dll\n")
set(lines "${lines}reg${tab}HKLM${tab}${service_key}${tab}Prefix${tab}sz${tab}ZVS\n")
set(lines "${lines}reg${tab}HKLM${tab}${service_key}${tab}Index${tab}dword${tab}0\n")
set(lines "${lines}reg${tab}HKLM${tab}${service_key}${tab}Flags${tab}dword${tab}0\n")

file(COPY_FILE ${SETUP} ${OUT}/setup/ZorvexSetup.dll)
# The service registers itself with the shell as the phone's menu extension.
set(lines "${lines}register${tab}\\Windows\\ZorvexService.dll\n")
set(lines "${lines}setup${tab}setup/ZorvexSetup.dll\n")

file(WRITE ${OUT}/package.manifest "${lines}")
