/*
 * Connects the hooks called by the document, page, reading and render layers to the functions that
 * do the work, so those layers can show a dialog without depending on the dialog code. A caller
 * invokes a global hook and the hook forwards to the function set here. Most targets are dialogs
 * and warnings, but some are services such as building the handwriting parameter list or setting
 * up scanner controls. Until the installation has run, calls through these hooks do not reach the
 * functions below.
 */
#include "dialogs/DialogHooks.h"

#include "dialogs/ChordDiagramDlg.h"
#include "dialogs/DialogFrame.h"
#include "dialogs/HNPStyle.h"
#include "dialogs/HNPStyleDlg.h"
#include "dialogs/NoteGroupDlgs.h"
#include "dialogs/PDFDialogs.h"
#include "dialogs/PageListDlg.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/ScanDialogs.h"
#include "dialogs/TextEditDlg.h"
#include "dialogs/Warnings.h"
#include "document/EditorCommandHooks.h"
#include "document/PageListViewHooks.h"
#include "document/ProgressDialogHooks.h"
#include "document/ScannedWindowHooks.h"
#include "pages/BatchReading.h"
#include "pages/PdfImport.h"
#include "pages/ScanHooks.h"
#include "pages/SystemScanning.h"
#include "dialogs/PreferencesDlg.h"
#include "reading/ReadingTask.h"
#include "reading/StaveFinding.h"
#include "render/RhythmChecker.h"

// The leading :: picks the global hook, which often has the same name as the dlg function assigned
// to it. The warnings wrapped in lambdas are called with no arguments and any result is dropped,
// so the hook sees a plain callable whatever the function's own signature is.
void installDialogHooks() {
  ::OpenProgressDialog.set(dlg::OpenProgressDialog);
  ::UpdateProgressDialog.set(dlg::UpdateProgressDialog);
  ::CloseProgressDialog.set(dlg::CloseProgressDialog);
  ::ShowBWWarningModalDlg.set(dlg::ShowBWWarningModalDlg);
  ::ShowBadStavesWarningModalDlg.set([] { dlg::ShowBadStavesWarningModalDlg(); });
  ::ShowPercussionStavesWarningModalDlg.set(dlg::ShowPercussionStavesWarningModalDlg);
  ::ShowProStavesWarningModalDlg.set(dlg::ShowProStavesWarningModalDlg);
  ::ShowAccuracyWarningModalDlg.set([] { dlg::ShowAccuracyWarningModalDlg(); });
  ::ShowHandwrittenWarningModalDlg.set(dlg::ShowHandwrittenWarningModalDlg);
  ::ShowBTWarningModalDlg.set(dlg::ShowBTWarningModalDlg);
  ::ShowDottedStavesWarningModalDlg.set([] { dlg::ShowDottedStavesWarningModalDlg(); });
  ::ShowPDFPasswordModalDlg.set(dlg::ShowPDFPasswordModalDlg);
  ::ShowPDFPageRangeModalDlg.set(dlg::ShowPDFPageRangeModalDlg);
  ::ShowDpiModalDlg.set(dlg::ShowDpiModalDlg);
  ::CreateHandwritingParameterList.set(HNPStyle_CreateParameterListInMemoryForCurrentStyle);
  ::OpenHNPStyleDlg.set(dlg::OpenHNPStyleDlg);
  // The editor opens the fingering dialog on the fingering it has just added.
  ::OpenFingeringDlg.set(dlg::OpenFingeringDlg);
  // ... and the text dialog on a text it has just made or the user clicked.
  ::OpenTextEditDlg.set(dlg::OpenTextEditDlg);
  // ... and the chord diagram dialog on a chord diagram it has just added.
  ::OpenChordDiagramDlg.set(dlg::OpenChordDiagramDlg);
  // The scan road's dialogs, and whether the preferences offer system scanning.
  ::OpenScanDialog.set(OpenScanDlg);
  ::ShowTigerScanWarningModalDlg.set(dlg::ShowTigerScanWarningModalDlg);
  ::ShowTWAINWarningModalDlg.set(dlg::ShowTWAINWarningModalDlg);
  ::ShowScanNextModalDlg.set(dlg::ShowScanNextModalDlg);
  ::AskScanNameModalDlg.set(dlg::AskScanNameModalDlg);
  ::systemScanningInterfaceAvailable.set(scan::systemScanningInterfaceAvailable);
  ::ScanDlgProc.set(scandlg::ScanDlgProc);
  ::SetupScannerControls.set(scan::SetupScannerControls);
  ::twainselect.set(scan::twainselect);
  ::RefreshPageListDialog.set([] {
    // listDlg is null while the page list is closed, and the refresh is then skipped. Both globals
    // are read when the hook runs, not when it is installed, so a reopened dialog is found.
    if (listDlg) MakeListDlg(listDlg, listList, true, true);
  });
}
