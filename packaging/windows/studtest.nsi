; The installer of the student's program for Windows, made by tools/windows-package.sh with
; Debian's NSIS. The folder to install (SOURCE), the list of its files for the uninstaller
; (FILES), the installer's name (OUT), the icon (ICON) and the version (VERSION, VERSION4 with
; four numbers) come from the command line.
;
;   studtest-VERSION-setup.exe [/S] [/FOLDER=C:\Класс]
;
; /FOLDER= is the folder the Start-menu shortcut starts the test in, where each attempt's
; record goes (Reports\Report.rtf); without it, the user's own documents. /S installs without
; asking. The uninstaller removes what was installed and leaves every report.
Unicode true
; Debian's wine64 runs a 64-bit stub only, and the program is 64-bit anyway.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define TITLE "Студенческий тест"
!define RESULTS_TITLE "Результаты теста"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\studtest"

Name "${TITLE}"
Caption "${TITLE} ${VERSION}: установка"
UninstallCaption "${TITLE} ${VERSION}: удаление"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\studtest"
Icon "${ICON}"
UninstallIcon "${ICON}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "${TITLE}"
VIAddVersionKey /LANG=0 "FileDescription" "${TITLE}: установка"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "GNU GPL 3 или новее"

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var ReportsFolder

Function .onInit
    SetShellVarContext all
    ${GetParameters} $0
    ; A Windows path holds no quotes: whichever way a folder with spaces was quoted, the
    ; value runs to the next option.
    ${WordReplace} $0 '"' "" "+" $0
    ClearErrors
    ${GetOptions} $0 "/FOLDER=" $ReportsFolder
FunctionEnd

Section
    SetOutPath "$INSTDIR"
    File /r "${SOURCE}\*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The shortcut's "Start in" folder is where the report is written: a classroom folder given
    ; to the installer, made now, or each user's own documents, as Windows expands it then.
    ${If} $ReportsFolder != ""
        CreateDirectory "$ReportsFolder"
        StrCpy $OUTDIR "$ReportsFolder"
    ${Else}
        StrCpy $OUTDIR "%USERPROFILE%\Documents"
    ${EndIf}
    CreateShortCut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\studtest.exe" "" "$INSTDIR\studtest.exe" 0
    ; The teacher's window, where the folder has it, starts in the user's own documents.
    ${If} ${FileExists} "$INSTDIR\studtest-results-window.exe"
        StrCpy $OUTDIR "%USERPROFILE%\Documents"
        CreateShortCut "$SMPROGRAMS\${RESULTS_TITLE}.lnk" "$INSTDIR\studtest-results-window.exe"
    ${EndIf}
    SetOutPath "$INSTDIR"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\studtest.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
    SetShellVarContext all
FunctionEnd

; Only what the installer put there, file by file, whatever else the folder chosen holds: the
; reports lie in the shortcut's folder, never in the program's, and stay.
Section "Uninstall"
    Delete "$SMPROGRAMS\${TITLE}.lnk"
    Delete "$SMPROGRAMS\${RESULTS_TITLE}.lnk"
    !include "${FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
