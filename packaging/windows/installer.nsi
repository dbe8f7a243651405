; SPDX-License-Identifier: MIT
; The Windows installer of RGB LED Control, for Debian's makensis. package.sh defines:
;   VERSION    the program's version, e.g. 1.0.0
;   STAGE      the folder that holds the installed tree (the portable zip's contents)
;   OUTFILE    the installer to write
;   FILES_NSH  an include file with the uninstaller's Delete and RMDir lines for STAGE's files
;   SIZE_KB    the size of STAGE, for Add/Remove Programs
;   ICON       the program's icon, for the installer and uninstaller
;   WELCOME_BITMAP  the picture of the welcome and finish pages (164 x 314)
; It installs for the user who runs it, in %LOCALAPPDATA%\Programs, without administrator
; rights: the board needs no driver, so nothing needs them, and the finish page starts the
; panel as that user. (The zip serves an install for all users.)
; Silent: "setup.exe /S" (/NOPATH: rgb-led-ctl is not added to the user's PATH; /D=<folder>
; as its last argument for another folder) and "uninstall.exe /S". While the panel or
; rgb-led-ctl runs, neither goes on: silent, they exit with status 2.
Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!define PRODUCT "RGB LED Control"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\rgb-led-control"
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT}"
!define EXIT_RUNNING 2

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; A folder chosen before is offered again.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel user
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "LegalCopyright" "MIT License; Qt under the LGPL version 3"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "StrFunc.nsh"
${StrStr}
${UnStrRep}

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME_BITMAP}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}, the control panel of the USB RGB LED demo board, and rgb-led-ctl, its command line, for you alone: no administrator rights are needed, and the board needs no driver.$\r$\n$\r$\nClose the panel and any rgb-led-ctl command before going on.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\rgb-led-control.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Whether the panel or rgb-led-ctl runs, from any folder: $0 is its name, or "" for neither.
!macro FIND_RUNNING un
Function ${un}FindRunning
    Push $1
    Push $2
    Push $3
    Push $4
    StrCpy $0 ""
    System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r1'
    ${If} $1 != -1
        ; PROCESSENTRY32W: its size first, the program's file name 44 bytes in.
        System::Alloc 568
        Pop $2
        System::Call '*$2(i 568)'
        System::Call 'kernel32::Process32FirstW(p r1, p r2) i .r3'
        ${DoWhile} $3 <> 0
            System::Call '*$2(&i44, &w260 .r4)'
            ${If} $4 == "rgb-led-control.exe"
            ${OrIf} $4 == "rgb-led-ctl.exe"
                StrCpy $0 $4
                ${Break}
            ${EndIf}
            System::Call 'kernel32::Process32NextW(p r1, p r2) i .r3'
        ${Loop}
        System::Free $2
        System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
    Pop $4
    Pop $3
    Pop $2
    Pop $1
FunctionEnd

; Goes on only once neither runs: asks to close them (Retry, Cancel); silent, exits with 2.
Function ${un}RefuseWhileRunning
    Push $0
    ${Do}
        Call ${un}FindRunning
        ${If} $0 == ""
            ${Break}
        ${EndIf}
        ${If} ${Silent}
            SetErrorLevel ${EXIT_RUNNING}
            Quit
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$0 is running. Close the panel and any rgb-led-ctl command, then click Retry." /SD IDCANCEL IDRETRY retry
        SetErrorLevel ${EXIT_RUNNING}
        Quit
        retry:
    ${Loop}
    Pop $0
FunctionEnd
!macroend
!insertmacro FIND_RUNNING ""
!insertmacro FIND_RUNNING "un."

; Tells running programs, Explorer first, that the user's environment changed.
!macro ENVIRONMENT_CHANGED
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
!macroend

Section "${PRODUCT}" SecProgram
    SectionIn RO
    Call RefuseWhileRunning
    ; An upgrade, or a new install over an old one: the old uninstaller goes first, in its own
    ; folder (_?=), so that nothing of the old version is left behind.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        ExecWait '"$0\uninstall.exe" /S _?=$0' $1
        ${If} $1 <> 0
            MessageBox MB_OK|MB_ICONSTOP "The installed ${PRODUCT} in $0 could not be removed (its uninstaller exited with $1)." /SD IDOK
            SetErrorLevel 1
            Quit
        ${EndIf}
        Delete "$0\uninstall.exe"
        ; The folder may stay busy for a moment after the uninstaller has ended.
        StrCpy $1 0
        ${DoWhile} ${FileExists} "$0\*.*"
            ${IfThen} $1 >= 50 ${|} ${Break} ${|}
            RMDir "$0"
            Sleep 100
            IntOp $1 $1 + 1
        ${Loop}
    ${EndIf}

    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "${MENU_FOLDER}"
    CreateShortcut "${MENU_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\rgb-led-control.exe" "" \
        "$INSTDIR\rgb-led-control.exe" 0
    ; A command prompt in the program's folder, rgb-led-ctl's help shown.
    CreateShortcut "${MENU_FOLDER}\rgb-led-ctl command prompt.lnk" "$SYSDIR\cmd.exe" \
        '/k "$INSTDIR\rgb-led-ctl.exe" --help' "$INSTDIR\rgb-led-control.exe" 0
    CreateShortcut "${MENU_FOLDER}\README.lnk" "$INSTDIR\README.txt"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The RGB LED Control authors"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\rgb-led-control.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

; The program's folder at the end of the user's own PATH (HKCU\Environment), so that a new
; command prompt finds rgb-led-ctl. Only our entry is added, and the uninstaller removes only
; it; a PATH too long to read whole is left as it is.
Section "Add rgb-led-ctl to my PATH" SecPath
    ReadRegStr $0 HKCU "Environment" "Path"
    StrLen $1 $0
    StrLen $2 "$INSTDIR"
    IntOp $1 $1 + $2
    IntOp $1 $1 + 2
    ${If} $1 >= ${NSIS_MAX_STRLEN}
        DetailPrint "Your PATH is too long to change safely: it is left as it is."
        Return
    ${EndIf}
    ${StrStr} $1 ";$0;" ";$INSTDIR;"
    ${If} $1 == ""
        ${If} $0 == ""
            StrCpy $0 "$INSTDIR"
        ${Else}
            StrCpy $0 "$0;$INSTDIR"
        ${EndIf}
        WriteRegExpandStr HKCU "Environment" "Path" $0
        !insertmacro ENVIRONMENT_CHANGED
    ${EndIf}
    WriteRegStr HKCU "${UNINSTALL_KEY}" "PathEntry" "$INSTDIR"
SectionEnd

Section "Uninstall"
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "PathEntry"
    ${If} $0 != ""
        ReadRegStr $1 HKCU "Environment" "Path"
        StrLen $2 $1
        IntOp $2 $2 + 2
        ${If} $2 < ${NSIS_MAX_STRLEN}
            ; Only our entry, wherever it stands; the rest as it was.
            ${UnStrRep} $1 ";$1;" ";$0;" ";"
            StrCpy $1 $1 "" 1
            StrCpy $1 $1 -1
            ${If} $1 == ""
                DeleteRegValue HKCU "Environment" "Path"
            ${Else}
                WriteRegExpandStr HKCU "Environment" "Path" $1
            ${EndIf}
            !insertmacro ENVIRONMENT_CHANGED
        ${EndIf}
    ${EndIf}

    Delete "${MENU_FOLDER}\${PRODUCT}.lnk"
    Delete "${MENU_FOLDER}\rgb-led-ctl command prompt.lnk"
    Delete "${MENU_FOLDER}\README.lnk"
    RMDir "${MENU_FOLDER}"
    ; Only the files the installer put there: a folder shared with other files keeps them.
    !include "${FILES_NSH}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Function .onInit
    SetShellVarContext current
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/NOPATH" $1
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${SecPath}
    ${EndIf}
    Call RefuseWhileRunning
FunctionEnd

Function un.onInit
    SetShellVarContext current
    Call un.RefuseWhileRunning
FunctionEnd
