# Sourced by the scripts that run Windows programs: a private Wine prefix under
# build/, made on first use, and a persistent wineserver so that each test does
# not wait for the server to linger out.
QF_ROOT=${QF_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=$QF_ROOT/build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

wine_prefix_init() {
  [[ -f $WINEPREFIX/.qf-ready ]] && return 0
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null
  wineserver -w
  # CJK faces for the UI fonts the program asks for.
  local reg=$WINEPREFIX/qf-fonts.reg
  {
    echo 'Windows Registry Editor Version 5.00'
    echo
    echo '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]'
    for face in "Microsoft YaHei UI" "微软雅黑" "Segoe UI" "Consolas" "SimSun" "宋体"; do
      echo "\"$face\"=\"WenQuanYi Micro Hei\""
    done
  } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
  wine regedit /S "$reg" >/dev/null 2>&1 </dev/null
  wineserver -w
  touch "$WINEPREFIX/.qf-ready"
}

wine_start() {
  wine_prefix_init
  wineserver -p >/dev/null 2>&1 </dev/null
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}

# Ends every Wine process of the prefix, so only the full test run does it
# (QF_WINE_STOP=1): several developers' test runs may share the prefix.
wine_stop() {
  [[ ${QF_WINE_STOP:-0} == 1 ]] || return 0
  wineserver -k >/dev/null 2>&1 || true
}
