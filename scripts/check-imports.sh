#!/usr/bin/env bash
# Fails when a Windows executable of the build imports a DLL that is not part
# of Windows itself: everything else must be linked in statically.
# Usage: scripts/check-imports.sh BUILD_DIR
set -uo pipefail
build=${1:-build/win}
allowed='^(kernel32|user32|gdi32|comctl32|comdlg32|shell32|shlwapi|ole32|oleaut32|advapi32|uxtheme|msvcrt|ws2_32|bcrypt|version|imm32|dwmapi|api-ms-win-[a-z0-9-]+)\.dll$'
status=0
count=0
while IFS= read -r -d '' exe; do
  count=$((count + 1))
  while read -r dll; do
    if ! [[ ${dll,,} =~ $allowed ]]; then
      echo "$exe imports $dll"
      status=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$build" -name '*.exe' -not -path '*/wineprefix/*' -print0)
echo "checked the imports of $count executables"
exit $status
