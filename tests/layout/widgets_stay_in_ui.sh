#!/usr/bin/env bash
# The middle of the program knows no widget: acquisition/, device/, core/ and
# logwriter/ include no control, form, message or message-box header, and no
# file of ui/ but the main form's own drives the window as an operator would.
#   widgets_stay_in_ui.sh SOURCE_FOLDER
set -uo pipefail
root=$1
status=0
widget_headers='#include "[^"]*/(controls|stdctrls|extctrls|forms|messages|messagebox)\.h"'
if grep -rnE "$widget_headers" "$root"/{acquisition,device,core,logwriter}; then
  echo "FAIL: the lines above include a widget or message header outside ui/ and platform/"
  status=1
fi
if grep -rnE '\bOperator[A-Z][A-Za-z]*\(' "$root"/ui | grep -vE '^[^:]*/ui/main_form\.(h|cpp):'; then
  echo "FAIL: the lines above drive the window as an operator would, outside the main form's own files"
  status=1
fi
# The server of --serve stays apart from the window and the platform layer.
if grep -rnE '#include [<"](Q[A-Za-z]*|qcustomplot\.h|platform/[^"]*)[>"]' "$root"/serve; then
  echo "FAIL: the lines above include a window toolkit or platform header in serve/"
  status=1
fi
exit $status
