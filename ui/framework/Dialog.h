// Dialog: a modal dialog built from a dialog template of the program's resources.
//
// DoModal creates the dialog modeless and runs its own message loop instead of the system's
// modal loop, so that every message meant for the dialog or one of its controls passes through
// PreTranslateMessage first. The owner is disabled while the dialog runs, as with DialogBox.
//
// A template without a position of its own (at 0,0 and without DS_CENTER, DS_CENTERMOUSE or
// DS_ABSALIGN) is centred before its initialisation runs: on its owner, or on the work area of its
// monitor when it has no visible owner. Otherwise the system would put it at the owner's top-left
// corner, or the screen's.
//
// Each derived class handles its messages in one ProcessMessage override: a switch over the
// message that unpacks wParam and lParam into typed arguments for its OnXxx handlers and hands
// everything else to its base class. The base class answers WM_INITDIALOG (OnInitDialog) and the
// commands IDOK and IDCANCEL (OnOK, OnCancel).
//
// Data exchange: DoDataExchange(save) lists the bindings between controls and members once; its
// lines (ExchangeText, ExchangeControl) copy values into the controls when save is false and back
// into the members when save is true.
//
// Classes in this file: Dialog.
#pragma once

#include <windows.h>

#include <string>

#include "ui/framework/Window.h"

namespace ui {

class Dialog : public Window {
public:
    // templateId: the DIALOG resource; parent: the owner, or null for the application's active
    // main window.
    Dialog(UINT templateId, HWND parent);
    ~Dialog() override;

    // Operations
    // Runs the dialog; returns the value passed to EndDialog, or -1 when the dialog could not be
    // created.
    INT_PTR DoModal();
    // Ends the modal loop with result; the window is destroyed when DoModal returns.
    void EndDialog(INT_PTR result);
    // Runs DoDataExchange(save); always true (no exchange line of ours can fail).
    bool UpdateData(bool save);
    // Centres the window on its owner, or on its monitor's work area when the owner is missing,
    // hidden or minimised; a window larger than the work area keeps its top-left corner inside.
    void CenterWindow();

protected:
    // Handles one message. Returns true when handled; result is then the message's result.
    virtual bool ProcessMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Sees every message for the dialog and its controls before it is dispatched. Returns true
    // when the message was used up. The base runs the dialog keyboard interface.
    virtual bool PreTranslateMessage(MSG& msg);
    virtual void DoDataExchange(bool save);

    // WM_INITDIALOG: the base stores the members into the controls. Returns TRUE to have the
    // system set the initial focus.
    virtual BOOL OnInitDialog();
    // IDOK: the controls' values into the members, then EndDialog(IDOK).
    virtual void OnOK();
    // IDCANCEL (Escape, the close box, a cancel button): EndDialog(IDCANCEL).
    virtual void OnCancel();

    // Data exchange lines.
    void ExchangeText(bool save, int id, std::wstring& value);
    // Takes over control id the first time; later exchanges leave the control alone.
    void ExchangeControl(int id, Window& control);

    UINT m_nTemplateId;  // DIALOG resource of the dialog

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND FindOwner() const;

    HWND m_hWndParent;       // owner given by the creator; may be null
    bool m_bCenter = false;  // the template leaves the position to us (DoModal finds out)
    bool m_bEnded = false;   // EndDialog was called during the current DoModal
    INT_PTR m_nResult = -1;  // value passed to EndDialog
};

}  // namespace ui
