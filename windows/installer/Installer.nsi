; The Windows installer: puts the VST3 bundle (both modules) into the common VST3 folder,
; the 64-bit one on 64-bit Windows, the factory presets where VST3 hosts look for a vendor's
; presets for all users (ProgramData\VST3 Presets\<company>\<product>), and registers an
; uninstaller in the list of installed programs. Built by windows/build-installer.sh, which
; defines PRODUCT, COMPANY, VERSION, BUNDLE_SOURCE (the bundle folder to install),
; PRESETS_SOURCE (the .vstpreset files), PRESETS_LIST (an include whose RemoveFactoryPresets
; macro deletes each of them by name) and OUTFILE, and CLAP_X64 and CLAP_X86 (the CLAP plug-in
; files) where the build made them: then the one matching the system goes into the common CLAP
; folder as "PRODUCT.clap".
;
; Silent runs: "Setup.exe /S" installs, "Uninstall.exe /S" removes. Whatever stops an
; install or an uninstall is said in a message box (skipped in silent runs) and in the exit
; code, which is 0 only on success.

Unicode true
ManifestSupportedOS all
RequestExecutionLevel admin
SetCompressor /SOLID lzma
AllowSkipFiles off

!include LogicLib.nsh
!include x64.nsh
!include "${PRESETS_LIST}"

!define BUNDLE "${PRODUCT}.vst3"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall.exe"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${COMPANY}\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${COMPANY}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "${COMPANY}"

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Vst3Folder
Var PresetsFolder
Var ClapFolder

!macro Refuse message
    DetailPrint "${message}"
    MessageBox MB_OK|MB_ICONSTOP "${message}" /SD IDOK
    SetErrorLevel 2
    Quit
!macroend

; The folders hosts scan and where the uninstaller lives: the 64-bit ones (and registry view)
; on 64-bit Windows, whichever process architecture this installer runs as.
!macro ChooseFolders
    ; The all-users application data folder (ProgramData), as the VST3 preset locations say.
    SetShellVarContext all
    StrCpy $PresetsFolder "$APPDATA\VST3 Presets\${COMPANY}\${PRODUCT}"
    ${If} ${RunningX64}
        SetRegView 64
        StrCpy $Vst3Folder "$COMMONFILES64\VST3"
        StrCpy $ClapFolder "$COMMONFILES64\CLAP"
    ${Else}
        StrCpy $Vst3Folder "$COMMONFILES\VST3"
        StrCpy $ClapFolder "$COMMONFILES\CLAP"
    ${EndIf}
!macroend

!macro RequireAdministrator
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "Admin"
        !insertmacro Refuse "${PRODUCT} is installed for every user of this computer: run this program as an administrator."
    ${EndIf}
!macroend

Function .onInit
    !insertmacro ChooseFolders
    ${If} ${RunningX64}
        StrCpy $INSTDIR "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
    ${EndIf}
    !insertmacro RequireAdministrator
FunctionEnd

Section "${PRODUCT}"
    ClearErrors
    SetOverwrite on
    SetOutPath "$Vst3Folder\${BUNDLE}\Contents\x86_64-win"
    File "${BUNDLE_SOURCE}\Contents\x86_64-win\${PRODUCT}.vst3"
    SetOutPath "$Vst3Folder\${BUNDLE}\Contents\x86-win"
    File "${BUNDLE_SOURCE}\Contents\x86-win\${PRODUCT}.vst3"
    ${If} ${Errors}
        !insertmacro Refuse "${PRODUCT} could not be copied into $Vst3Folder\${BUNDLE}. Close the programs that use it and run this installer again."
    ${EndIf}

    SetOutPath "$PresetsFolder"
    File "${PRESETS_SOURCE}\*.vstpreset"
    ${If} ${Errors}
        !insertmacro Refuse "The presets of ${PRODUCT} could not be copied into $PresetsFolder."
    ${EndIf}

!ifdef CLAP_X64
    SetOutPath "$ClapFolder"
    ${If} ${RunningX64}
        File "/oname=${PRODUCT}.clap" "${CLAP_X64}"
    ${Else}
        File "/oname=${PRODUCT}.clap" "${CLAP_X86}"
    ${EndIf}
    ${If} ${Errors}
        !insertmacro Refuse "${PRODUCT} could not be copied into $ClapFolder. Close the programs that use it and run this installer again."
    ${EndIf}
!endif

    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$Vst3Folder\${BUNDLE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${If} ${Errors}
        !insertmacro Refuse "The uninstaller of ${PRODUCT} could not be registered."
    ${EndIf}
SectionEnd

Function un.onInit
    !insertmacro ChooseFolders
    !insertmacro RequireAdministrator
FunctionEnd

Section "Uninstall"
    ClearErrors
    Delete "$Vst3Folder\${BUNDLE}\Contents\x86_64-win\${PRODUCT}.vst3"
    Delete "$Vst3Folder\${BUNDLE}\Contents\x86-win\${PRODUCT}.vst3"
!ifdef CLAP_X64
    Delete "$ClapFolder\${PRODUCT}.clap"
!endif
    ${If} ${Errors}
        !insertmacro Refuse "${PRODUCT} could not be removed from $Vst3Folder\${BUNDLE}. Close the programs that use it and run the uninstaller again."
    ${EndIf}
    ; The factory presets by name; presets a user saved beside them stay.
    !insertmacro RemoveFactoryPresets "$PresetsFolder"
    RMDir "$PresetsFolder"
    RMDir "$PresetsFolder\.."

    ; Only the folders this installer made, and only when empty.
    RMDir "$Vst3Folder\${BUNDLE}\Contents\x86_64-win"
    RMDir "$Vst3Folder\${BUNDLE}\Contents\x86-win"
    RMDir "$Vst3Folder\${BUNDLE}\Contents"
    RMDir "$Vst3Folder\${BUNDLE}"
!ifdef CLAP_X64
    RMDir "$ClapFolder"
!endif

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    RMDir "$INSTDIR\.."
SectionEnd
