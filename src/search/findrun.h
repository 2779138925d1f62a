// SPDX-License-Identifier: GPL-3.0-or-later
// The life of the program-wide search objects and of one search, in the form
// both the desktop's application object and the command line use: the
// objects are created and deleted in the application's fixed order, a search
// is requested (the Find command's part after the find dialog was
// confirmed), carried out in the next idle step and ended by FinishFind.
// Everything runs on the one user-interface thread.
#pragma once
#include <functional>
#include "platform/pstring.h"
#include "platform/types.h"

class CFindList;

// Creates, in this order, the options (vpFindOption), then whatever
// `afterOptions` makes (the desktop's options dialog), the search run
// (vpcFind), the engine holder (vpcGrep), the find dialog state (vpFindDlg),
// the keyword logic (vpKeyOutLogic) and the named keywords
// (vpMetaStringArray). A failed allocation leaves that global null.
void CreateSearchObjects(const std::function<void()>& afterOptions = {});
// Creates the conversion set (vpFileTransArray) and loads its bindings with
// the option strFTWorkPath. The application does this once its main window
// exists.
void CreateConversionObjects();
// Gives the conversion layer the options it works by (what stays of the
// members, the member limit, the work-file budget, the kinds enabled).
// Done by CreateConversionObjects and at the start of each search; the
// options dialog does it when they change.
void ApplyConversionSettings();
// Deletes, in this order, vpFileTransArray, vpcFind, vpcGrep, vpFindDlg,
// whatever `afterFindDlg` deletes (the options dialog), vpFindOption (which
// writes the profile last), vpKeyOutLogic and vpMetaStringArray.
void DeleteSearchObjects(const std::function<void()>& afterFindDlg = {});

// Requests a search with the confirmed find dialog state: sets the
// application's m_fFinding, points vpFindList at the list and prepares the
// run. Nothing is searched yet. FALSE when the objects are missing.
BOOL FRequestFind(CFindList* pList);

// The idle step: when a search is requested, runs it (a file-name-only
// search without an engine, else a new engine from CGrep::Init) and ends it
// with FinishFind. TRUE when a search was run; pfResult gets the run's
// result (TRUE when it went to its end).
BOOL FIdleFind(const CString& strDocPath, const CString& strDefaultPath, BOOL* pfResult = nullptr);

// Ends a search: m_fFinding cleared, then the directory of the open tag file
// (strDocPath, may be empty) becomes the current directory, else the
// program's own directory (strDefaultPath). The desktop restores its
// minimised window itself (option fIcon).
void FinishFind(const CString& strDocPath, const CString& strDefaultPath);
