#!/usr/bin/env bash
# Code the design does not describe speaks no Windows dialect: the folders
# below include none of the platform layer's Windows-shaped headers (its
# files, sharing locks and cancellable waits, the framework) and call no
# Windows-named file function. They use files/ instead.
#   plain_files_outside_the_design.sh SOURCE_FOLDER
set -uo pipefail
root=$1
status=0
folders=()
for folder in files viewer sigrok serve simulator export; do
  [ -d "$root/$folder" ] && folders+=("$root/$folder")
done
windows_headers='#include "platform/(os/(files|file_sharing|cancellable_waits)\.h|framework/[^"]*)"'
# The chart's frame is plain data that the viewer hands to the chart.
if grep -rnE "$windows_headers" "${folders[@]}" | grep -v '#include "platform/framework/chart\.h"'; then
  echo "FAIL: the lines above include a Windows-shaped header of the platform layer outside the design's program"
  status=1
fi
windows_names='\b(CreateFileA?|ReadFile|WriteFile|SetFilePointer|CloseHandle|GetLastError|HANDLE|INVALID_HANDLE_VALUE|GENERIC_(READ|WRITE)|FILE_SHARE_[A-Z]+)\b'
if grep -rnE "$windows_names" "${folders[@]}" --include='*.h' --include='*.cpp'; then
  echo "FAIL: the lines above use a Windows-named file call outside the design's program"
  status=1
fi
exit $status
