// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/setpdlg.h"
#include <filesystem>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>
#include "dialogs/finddlg.h"
#include "files/dfile.h"
#include "platform/drivemap.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "search/findstate.h"

namespace {
wxString U(const char* s) { return wxString::FromUTF8(s); }
} // namespace

CSetPathDlg::CSetPathDlg(wxWindow* parent, const std::string& startDir, UINT titleId)
    : CModalDialog(parent, wxID_ANY, ResText(titleId), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_strDir(startDir), m_nIDTitle(titleId) {
    SetFont(UiFont());
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* lblDirs = new wxStaticText(this, wxID_ANY, U("ﾃﾞｨﾚｸﾄﾘ(&Dﾃ):"));
    left->Add(lblDirs, 0, wxBOTTOM, 3);
    // With wxTE_PROCESS_ENTER the field sends wxEVT_TEXT_ENTER, so Enter goes to the typed folder
    // and does not press the default OK button.
    m_pPathText = new wxTextCtrl(this, IDC_PATHTEXT, wxEmptyString, wxDefaultPosition, wxSize(260, -1),
                                 wxTE_PROCESS_ENTER);
    left->Add(m_pPathText, 0, wxEXPAND | wxBOTTOM, 3);
    m_pDirs = new wxGenericDirCtrl(this, IDC_DIRLIST, wxEmptyString, wxDefaultPosition, wxSize(260, 240),
                                   wxDIRCTRL_DIR_ONLY | wxDIRCTRL_3D_INTERNAL | wxBORDER_SUNKEN);
    left->Add(m_pDirs, 1, wxEXPAND | wxBOTTOM, 6);
    auto* lblDrives = new wxStaticText(this, wxID_ANY, U("ﾄﾞﾗｲﾌﾞ(&Vﾄ)："));
    left->Add(lblDrives, 0, wxBOTTOM, 3);
    m_pDrives = new wxComboBox(this, IDC_DRIVES, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                               wxCB_DROPDOWN | wxCB_READONLY);
    // Entries follow the order of the drive map, so a list index is also a map index; OnDrive and
    // OnDirChanged count on that. Drive 2 is shown as "c:" and its host folder.
    for (const DriveRoot& d : GetDriveMap()) {
        wxString label = wxString::Format("%c: %s", char('a' + d.drive), wxString::FromUTF8(d.hostRoot.c_str()));
        m_pDrives->Append(label);
    }
    left->Add(m_pDrives, 0, wxEXPAND);
    m_pExtra = new wxBoxSizer(wxVERTICAL);
    left->Add(m_pExtra, 0, wxEXPAND | wxTOP, 4);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("ｷｬﾝｾﾙ")), 0, wxEXPAND);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxTOP | wxRIGHT, 28);
    SetSizerAndFit(top);
    LinkMnemonic(lblDirs, m_pDirs->GetTreeCtrl());
    LinkMnemonic(lblDrives, m_pDrives);

    SetEscapeId(wxID_CANCEL);
    // The pointer names a virtual method, so a derived dialog's override runs although the binding
    // is made here.
    Bind(wxEVT_INIT_DIALOG, &CSetPathDlg::OnInitDialog, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    Bind(wxEVT_DIRCTRL_SELECTIONCHANGED, [this](wxTreeEvent&) { OnDirChanged(); });
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnDrive(); }, IDC_DRIVES);
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { GoToTypedPath(); }, IDC_PATHTEXT);
}

bool CSetPathDlg::DoModal() {
    if (m_strDir.empty()) m_strDir = GetCurrentPath().Data();
    // The start must be saved before m_strDir is cleared. With m_strDir empty and m_nResult 2 from
    // the outset, ending without a successful OK reads as a cancel.
    m_strStart = m_strDir;
    m_nResult = 2;
    m_strDir.clear();
    RunModal(*this);
    return m_nResult == 1;
}

namespace {
// The nearest folder of a DOS path that exists on the host.
std::string ExistingHostDir(const std::string& dos) {
    std::string host = HostPathOf(dos.c_str());
    std::error_code ec;
    // Climbs one parent at a time: if only /home/u exists, /home/u/a/b is tried, then /home/u/a,
    // then /home/u is taken. The error_code form reports a failure without throwing.
    while (!host.empty() && !std::filesystem::is_directory(host, ec)) {
        std::filesystem::path p(host);
        // The root is its own parent, so without this test the loop could not end there.
        if (!p.has_parent_path() || p.parent_path() == p) return {};
        host = p.parent_path().string();
    }
    if (host.empty()) host = std::filesystem::current_path(ec).string();
    return host;
}
} // namespace

bool CSetPathDlg::TakeHostDir(const std::string& hostDir) {
    std::string dos = DosPathOf(hostDir);
    if (!dos.empty() && dos.back() != '\\') dos += '\\';
    if (dos.empty() || !CheckPath(dos.c_str())) {
        std::string cp;
        ToCp(U("このフォルダーは検索エリアに指定できません。"), cp);
        ShowMessageBox(cp, AppCaption(), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    m_strDir = dos;
    m_nResult = 1;
    return true;
}

void CSetPathDlg::OnInitDialog(wxInitDialogEvent&) {
    ResetEnded();
    // A start that is gone opens at the nearest folder that exists.
    SelectHostDir(ExistingHostDir(m_strStart));
    CentreOnParent();
}

// Calls OnDirChanged directly, so the path field and the drive list are brought up to date even if
// the tree sends no event. The result is true when the tree reports exactly hostDir; "/" counts as
// reached whatever it reports.
bool CSetPathDlg::SelectHostDir(const std::string& hostDir) {
    wxString dir = wxString::FromUTF8(hostDir.c_str());
    m_pDirs->ExpandPath(dir);
    m_pDirs->SetPath(dir);
    OnDirChanged();
    return m_pDirs->GetPath() == dir || hostDir == "/";
}

std::string CSetPathDlg::CurrentDosDir() const {
    std::string dos = DosPathOf(std::string(m_pDirs->GetPath().utf8_str()));
    if (!dos.empty() && dos.back() != '\\') dos += '\\';
    return dos;
}

std::string CSetPathDlg::TypedHostDir() const {
    wxString typed = m_pPathText->GetValue();
    typed.Trim(true).Trim(false);
    if (typed.empty()) return {};
    // A host path as it stands, a DOS path through the drive map.
    if (typed.StartsWith("/")) return std::string(typed.utf8_str());
    std::string dos;
    if (!ToCp(typed, dos)) return {};
    return HostPathOf(dos.c_str());
}

bool CSetPathDlg::FTypedPathChanged() const { return m_pPathText->GetValue() != m_strShown; }

bool CSetPathDlg::GoToTypedPath() {
    // Only a folder that exists is taken: nothing is ever made here.
    std::string host = TypedHostDir();
    std::error_code ec;
    if (host.empty() || !std::filesystem::is_directory(host, ec)) {
        ShowMessageBox(LoadStringRes(663), AppCaption(), MB_OK | MB_ICONINFORMATION);
        m_pPathText->SetFocus();
        m_pPathText->SelectAll();
        return false;
    }
    // /home/u/../v is handed on as /home/v, since the tree finds a folder by its names and has no
    // entry for dot steps.
    SelectHostDir(std::filesystem::path(host).lexically_normal().string());
    return true;
}

void CSetPathDlg::OnDirChanged() {
    std::string dos = CurrentDosDir();
    // A folder with no DOS name is shown by its host path, which TypedHostDir accepts as it
    // stands. The text is kept so that FTypedPathChanged can tell typing from display.
    m_strShown = dos.empty() ? m_pDirs->GetPath() : FromCp(dos);
    m_pPathText->ChangeValue(m_strShown);
    // The drive list follows the folder.
    if (dos.size() >= 2 && dos[1] == ':') {
        // "c:\work\" gives 'c' - 'a' = 2, the number looked for in the map. SetSelection sends no
        // wxEVT_COMBOBOX, so OnDrive is not called back.
        int drive = dos[0] - 'a';
        const auto& map = GetDriveMap();
        for (size_t i = 0; i < map.size(); ++i) {
            if (map[i].drive == drive) m_pDrives->SetSelection((int)i);
        }
    }
}

void CSetPathDlg::OnDrive() {
    int sel = m_pDrives->GetSelection();
    const auto& map = GetDriveMap();
    if (sel < 0 || sel >= (int)map.size()) return;
    SelectHostDir(map[(size_t)sel].hostRoot);
}

bool CSetPathDlg::OnOK() {
    // A path typed and not yet gone to is gone to first.
    if (FTypedPathChanged() && !GoToTypedPath()) return false;
    // The tree is read, not the text field, so a typed path must have been gone to before this.
    if (!TakeHostDir(std::string(m_pDirs->GetPath().utf8_str()))) return false;
    // OnCancel ends with the same code; DoModal tells the two apart by m_nResult.
    Finish(wxID_CANCEL);
    return true;
}

void CSetPathDlg::OnCancel() {
    m_strDir.clear();
    m_nResult = 2;
    Finish(wxID_CANCEL);
}

// The narrowing marker is not a folder, so it is replaced by an empty start, which DoModal turns
// into the current directory.
CSetPathDlgForScan::CSetPathDlgForScan(wxWindow* parent, const std::string& startDir, int narrowState)
    : CSetPathDlg(parent, CFindDlg::FIsNarrowMarker(startDir.c_str()) ? std::string() : startDir, 636),
      m_iNarrowState(int16_t(narrowState)) {
    m_pNarrow = new wxCheckBox(this, IDC_NARROW, U("絞り込み検索(&Sｼ)"));
    m_pExtra->Add(m_pNarrow, 0, wxTOP, 4);
    // Created hidden and disabled, as laid out.
    m_pNarrow->Hide();
    m_pNarrow->Disable();
    Layout();
}

void CSetPathDlgForScan::OnInitDialog(wxInitDialogEvent& ev) {
    CSetPathDlg::OnInitDialog(ev);
    if (m_iNarrowState < 0) {
        m_fNarrow = 0;
        m_pNarrow->Disable();
    } else {
        m_fNarrow = m_iNarrowState;
    }
    m_pNarrow->SetValue(m_fNarrow != 0);
}

bool CSetPathDlgForScan::OnOK() {
    m_fNarrow = m_pNarrow->GetValue() ? 1 : 0;
    // A ticked box wins over the folder: the marker is returned without looking at the tree or at
    // a typed path, so neither can hold the dialog open.
    if (m_fNarrow) {
        m_strDir = CFindDlg::NarrowMarker();
        m_nResult = 1;
        Finish(wxID_CANCEL);
        return true;
    }
    return CSetPathDlg::OnOK();
}
