// The export command: the output button of the main dialog.
#include "ui/ExportDlg.h"

void CExportDlg::OnOutput() {
    // The export command lives here.
}
