; The setup program of 翎卷阁 Quillfolio: a per-user install without
; administrator rights, in Simplified Chinese. scripts/package.sh passes
; VERSION (x.y.z), STAGE (the folder with the programs), ICON, OUTFILE and
; BITMAPS (the pictures installer/make-bitmaps.sh draws).
Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
; Both programs carry the recogniser and its model: a window that holds both
; copies stores the second for next to nothing.
SetCompressorDictSize 32

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "翎卷阁 Quillfolio"
!define PUBLISHER "Quillfolio"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillfolio"
; The desktop program's single-instance mutex (shell/main.cpp).
!define APP_MUTEX "Quillfolio_SingleInstance_v1"
!define SHORTCUT "翎卷阁.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quillfolio"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
RequestExecutionLevel user
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "© 2026 Quillfolio"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; Drawn at 200 %: the pages stretch them to their controls' size.
!define MUI_WELCOMEFINISHPAGE_BITMAP "${BITMAPS}/wizard.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${BITMAPS}/wizard.bmp"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_BITMAP "${BITMAPS}/header.bmp"
!define MUI_HEADERIMAGE_UNBITMAP "${BITMAPS}/header.bmp"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\Quillfolio.exe"
!define MUI_FINISHPAGE_RUN_TEXT "运行 翎卷阁"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.DataPage un.DataPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

Var DataBox
Var DeleteData

; Waits while the desktop program runs: asks the user to close it and checks
; again on 重试. A silent run waits up to a minute. Never ends the program.
!macro WAIT_FOR_PROGRAM prefix
Function ${prefix}WaitForProgram
  StrCpy $2 0
  check:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${APP_MUTEX}") p .r0'
    StrCmp $0 0 done
    System::Call 'kernel32::CloseHandle(p r0)'
    IfSilent 0 ask
      IntOp $2 $2 + 1
      IntCmp $2 60 0 0 give_up
      Sleep 1000
      Goto check
  ask:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "翎卷阁正在运行。$\r$\n请先关闭它（保存正在编辑的内容），再点“重试”继续。" IDRETRY check
  give_up:
    Abort "翎卷阁仍在运行，未做任何更改。"
  done:
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PROGRAM ""
!insertmacro WAIT_FOR_PROGRAM "un."

Section "翎卷阁（必需）" SecMain
  SectionIn RO
  Call WaitForProgram
  SetOutPath "$INSTDIR"
  ; Installing over an older version replaces these files in place.
  File "${STAGE}/Quillfolio.exe"
  File "${STAGE}/qf.exe"
  File "${STAGE}/使用说明.txt"
  File "${STAGE}/第三方许可.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\Quillfolio.exe" "" "$INSTDIR\Quillfolio.exe" 0

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\Quillfolio.exe,0"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" "$0"
SectionEnd

Section /o "桌面快捷方式" SecDesktop
  CreateShortcut "$DESKTOP\${SHORTCUT}" "$INSTDIR\Quillfolio.exe" "" "$INSTDIR\Quillfolio.exe" 0
SectionEnd

; Says where the library lives and offers, unticked, to remove it with the program.
Function un.DataPage
  !insertmacro MUI_HEADER_TEXT "您的资料库" "选择是否同时删除资料库"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 72u "翎卷阁的数据库和设置保存在：$\r$\n$APPDATA\Quillfolio$\r$\n$\r$\n卸载只删除程序本身，资料库默认保留，重新安装后即可继续使用。课程文件夹和归档文件在任何情况下都不会被删除。"
  Pop $0
  ${NSD_CreateCheckbox} 0 80u 100% 12u "同时删除数据库和设置（无法恢复）"
  Pop $DataBox
  nsDialogs::Show
FunctionEnd

Function un.DataPageLeave
  ${NSD_GetState} $DataBox $DeleteData
FunctionEnd

Section "Uninstall"
  Call un.WaitForProgram
  Delete "$INSTDIR\Quillfolio.exe"
  Delete "$INSTDIR\qf.exe"
  Delete "$INSTDIR\使用说明.txt"
  Delete "$INSTDIR\第三方许可.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever the user put there stays.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  DeleteRegKey HKCU "${UNINST_KEY}"
  ${If} $DeleteData == ${BST_CHECKED}
    Delete "$APPDATA\Quillfolio\quillfolio.db"
    Delete "$APPDATA\Quillfolio\quillfolio.db-wal"
    Delete "$APPDATA\Quillfolio\quillfolio.db-shm"
    Delete "$APPDATA\Quillfolio\quillfolio.db-journal"
    ; Not recursive: the default course folder (Courses) lives here too.
    RMDir "$APPDATA\Quillfolio"
  ${EndIf}
SectionEnd
