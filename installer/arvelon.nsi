; The installer of one deliverable, built by CMake for each:
;   makensis -DDELIVERABLE=AcadArvelon2017 -DOTHER=AcadArvelon2018
;            -DSERVER=<the built program> -DVERSION=0.1 -DOUTFILE=<setup.exe> arvelon.nsi
; It puts the program into <root>\acad15\vta of the main application, where
; the start-up finds the root by cutting those 11 characters off the program
; folder, registers it there and leaves an uninstaller beside it.
; Exit codes: 0 installed, 1 cancelled, 2 not a program folder of the main
; application, 3 the server did not register (nothing is left installed),
; 4 the installed other deliverable could not be removed, 5 a server to
; replace or remove is running (nothing is changed).

Unicode true
RequestExecutionLevel admin
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PROGID "AcadArvelon.VTAClass"
!define UNINSTALLER "${DELIVERABLE}-verwijderen.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${DELIVERABLE}"
!define OTHER_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${OTHER}"

Name "${DELIVERABLE}"
OutFile "${OUTFILE}"
; The trailing backslash keeps the folder a person browses to as it is,
; rather than appending "vta" to it: the page's check below completes it.
InstallDir "C:\Kolvani\acad15\vta\"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

!define MUI_DIRECTORYPAGE_TEXT_TOP "Kies de map acad15\vta in de installatiemap van de hoofdapplicatie (de map waarin ook Klvdata staat). Kiest u de installatiemap zelf, dan komt ${DELIVERABLE} in acad15\vta daarin."
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckFolderPage
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Dutch"

Var Root

; What a program wrote, without the line break it ended with.
!macro TrimLineEnds VAR
  ${Do}
    StrCpy $9 ${VAR} "" -1
    ${If} $9 != "$\n"
    ${AndIf} $9 != "$\r"
      ${ExitDo}
    ${EndIf}
    StrCpy ${VAR} ${VAR} -1
  ${Loop}
!macroend

; Makes $INSTDIR the program folder and $Root its installation root, or sets
; the error flag. Given the root itself (it holds Klvdata), the program
; folder is acad15\vta inside it.
Function NormaliseFolder
  ClearErrors
  StrCpy $0 "$INSTDIR" "" -1
  ${While} $0 == "\"
    StrCpy $INSTDIR "$INSTDIR" -1
    StrCpy $0 "$INSTDIR" "" -1
  ${EndWhile}
  ${If} ${FileExists} "$INSTDIR\Klvdata\*.*"
    StrCpy $INSTDIR "$INSTDIR\acad15\vta"
  ${EndIf}
  StrCpy $0 "$INSTDIR" "" -11
  StrLen $1 "$INSTDIR"
  ${If} $0 != "\acad15\vta"  ; LogicLib compares without regard to case
  ${OrIf} $1 <= 11
    SetErrors
    Return
  ${EndIf}
  StrCpy $Root "$INSTDIR" -11
FunctionEnd

!macro WrongFolderMessage
  MessageBox MB_OK "$INSTDIR is geen programmamap van de hoofdapplicatie.$\r$\nKies de map acad15\vta in de installatiemap van de hoofdapplicatie (de map met Klvdata), of die installatiemap zelf." /SD IDOK
!macroend

Function CheckFolderPage
  Call NormaliseFolder
  ${If} ${Errors}
    !insertmacro WrongFolderMessage
    Abort  ; stays on the page
  ${EndIf}
  ; The page takes $INSTDIR from its text box once more after this.
  FindWindow $0 "#32770" "" $HWNDPARENT
  GetDlgItem $0 $0 1019
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$INSTDIR"
  ${IfNot} ${FileExists} "$Root\Klvdata\*.*"
    MessageBox MB_YESNO "In $Root staat geen map Klvdata: dat lijkt niet de installatiemap van de hoofdapplicatie.$\r$\nToch installeren in $INSTDIR?" IDYES +2
    Abort
  ${EndIf}
FunctionEnd

Function .onInit
  ${If} ${Silent}
    Call NormaliseFolder
    ${If} ${Errors}
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
  ; Both deliverables answer to the same ProgID, so only one can serve the
  ; CAD program; two installed side by side would leave the survivor without
  ; its ProgID when either is uninstalled.
  ReadRegStr $0 HKLM "${OTHER_KEY}" "InstallLocation"
  ${If} $0 != ""
    MessageBox MB_YESNO "${OTHER} is op deze computer geïnstalleerd in $0.$\r$\nAlleen één van beide kan ${PROGID} zijn: ${DELIVERABLE} vervangt ${OTHER}. Doorgaan?" /SD IDYES IDYES +3
    SetErrorLevel 1
    Quit
    ; The folder to propose is the one the other deliverable is in.
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $1 == ""
    ${AndIfNot} ${Silent}
      StrCpy $INSTDIR $0
    ${EndIf}
  ${EndIf}
FunctionEnd

; Deletes a program of the installation. One that has just ended may still
; be held for a moment, and its folder cannot go while the program is in it.
!macro DeleteProgram PROGRAM
  StrCpy $6 0
  ${Do}
    Delete "${PROGRAM}"
    ${IfNot} ${FileExists} "${PROGRAM}"
    ${OrIf} $6 >= 50
      ${ExitDo}
    ${EndIf}
    Sleep 100
    IntOp $6 $6 + 1
  ${Loop}
!macroend

; A running server's program can be neither replaced nor removed; the check
; comes before anything is changed. Opening it for writing changes nothing.
!macro StopWhileRunning PROGRAM
  ClearErrors
  ${If} ${FileExists} "${PROGRAM}"
    FileOpen $5 "${PROGRAM}" a
    ${If} ${Errors}
      MessageBox MB_OK "${PROGRAM} draait nog.$\r$\nSluit het CAD-programma, zodat het stopt, en probeer het opnieuw. Er is niets gewijzigd." /SD IDOK
      SetErrorLevel 5
      Abort
    ${EndIf}
    FileClose $5
  ${EndIf}
!macroend

; Runs the uninstaller of an earlier installation in its folder and waits
; for it; on failure the install stops with exit code 4.
!macro RemoveEarlier NAME FOLDER
  ${If} ${FileExists} "${FOLDER}\${NAME}-verwijderen.exe"
    DetailPrint "${NAME} verwijderen uit ${FOLDER}"
    ClearErrors
    ; _?= makes the uninstaller run where it is, so ExecWait waits for it;
    ; it cannot remove itself then, which is done here.
    ExecWait '"${FOLDER}\${NAME}-verwijderen.exe" /S _?=${FOLDER}' $2
    ${If} ${Errors}
    ${OrIf} $2 != 0
      MessageBox MB_OK "${NAME} in ${FOLDER} kon niet worden verwijderd (foutcode $2).$\r$\n${DELIVERABLE} is niet geïnstalleerd." /SD IDOK
      SetErrorLevel 4
      Abort
    ${EndIf}
    !insertmacro DeleteProgram "${FOLDER}\${NAME}-verwijderen.exe"
    RMDir "${FOLDER}"
    ${GetParent} "${FOLDER}" $3
    RMDir "$3"
  ${EndIf}
!macroend

Section "${DELIVERABLE}"
  ReadRegStr $R0 HKLM "${OTHER_KEY}" "InstallLocation"
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 != ""
    !insertmacro StopWhileRunning "$R0\${OTHER}.exe"
  ${EndIf}
  ${If} $R1 != ""
    !insertmacro StopWhileRunning "$R1\${DELIVERABLE}.exe"
  ${EndIf}
  !insertmacro StopWhileRunning "$INSTDIR\${DELIVERABLE}.exe"

  ${If} $R0 != ""
    !insertmacro RemoveEarlier "${OTHER}" "$R0"
  ${EndIf}
  ; Installed before in another folder: that copy goes, so one
  ; registration and one entry in Programs and Features remain.
  ${If} $R1 != ""
  ${AndIf} $R1 != $INSTDIR
    !insertmacro RemoveEarlier "${DELIVERABLE}" "$R1"
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "/oname=${DELIVERABLE}.exe" "${SERVER}"
  ; Neither the installer nor the programs it starts keep the folder as
  ; their working folder, which would hold it.
  SetOutPath "$TEMP"
  DetailPrint "${DELIVERABLE} registreren"
  nsExec::ExecToStack '"$INSTDIR\${DELIVERABLE}.exe" /RegServer'
  Pop $0  ; the exit code, or "error" when it did not start
  Pop $1  ; what the server wrote
  !insertmacro TrimLineEnds $1
  ${If} $0 != 0
    ; Nothing half-registered stays behind, nor an earlier installation
    ; whose program was just replaced.
    nsExec::Exec '"$INSTDIR\${DELIVERABLE}.exe" /UnregServer'
    Pop $2
    !insertmacro DeleteProgram "$INSTDIR\${DELIVERABLE}.exe"
    Delete "$INSTDIR\${UNINSTALLER}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    RMDir "$INSTDIR"
    RMDir "$Root\acad15"
    MessageBox MB_OK "${DELIVERABLE} kon niet worden geregistreerd (foutcode $0).$\r$\n$1$\r$\n${DELIVERABLE} is niet geïnstalleerd." /SD IDOK
    SetErrorLevel 3
    Abort
  ${EndIf}

  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${DELIVERABLE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${DELIVERABLE}.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/M=${DELIVERABLE}*.exe /S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Removes only what the installer put there: the main application's own
; files in the folder and above it stay, and so do the folders that hold any.
Section "Uninstall"
  SetOutPath "$TEMP"
  !insertmacro StopWhileRunning "$INSTDIR\${DELIVERABLE}.exe"
  ${If} ${FileExists} "$INSTDIR\${DELIVERABLE}.exe"
    DetailPrint "${DELIVERABLE} afmelden"
    nsExec::ExecToStack '"$INSTDIR\${DELIVERABLE}.exe" /UnregServer'
    Pop $0
    Pop $1
    !insertmacro TrimLineEnds $1
    ${If} $0 != 0
      MessageBox MB_OK "${DELIVERABLE} kon niet worden afgemeld (foutcode $0).$\r$\n$1$\r$\nEr is niets verwijderd." /SD IDOK
      SetErrorLevel 3
      Abort
    ${EndIf}
  ${EndIf}
  !insertmacro DeleteProgram "$INSTDIR\${DELIVERABLE}.exe"
  Delete "$INSTDIR\${UNINSTALLER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  RMDir "$INSTDIR"
  ${GetParent} "$INSTDIR" $0
  RMDir "$0"
SectionEnd
