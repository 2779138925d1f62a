// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uiutil.h"
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/fontenum.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <gtk/gtk.h>
#include "platform/codepage.h"
#include "platform/drivemap.h"
#include "platform/strtable.h"

wxString FromCp(const char* cp932) { return FromCp(std::string(cp932 ? cp932 : "")); }

wxString FromCp(const std::string& cp932) {
    std::string u;
    // The strict conversion goes first; only when it fails does the lossy result replace whatever
    // it left in u.
    if (!Cp932ToUtf8(cp932, u)) u = Cp932ToUtf8Lossy(cp932);
    return wxString::FromUTF8(u.data(), u.size());
}

bool ToCp(const wxString& s, std::string& out) {
    out.clear();
    wxScopedCharBuffer u = s.utf8_str();
    // Passing the length keeps a NUL inside the text from cutting it short.
    return Utf8ToCp932(std::string(u.data(), u.length()), out);
}

wxString ResText(UINT id) {
    const char* p = LoadStringRes(id);
    return p ? FromCp(p) : wxString();
}

wxString ResTextField(UINT id, int index) {
    wxString s = ResText(id);
    // Each pass drops one field and its newline: with "a\nb\nc" and index 2 the text becomes
    // "b\nc", then "c". Too few newlines give an empty string.
    for (int i = 0; i < index; ++i) {
        int nl = s.Find('\n');
        if (nl == wxNOT_FOUND) return wxString();
        s = s.Mid((size_t)nl + 1);
    }
    int nl = s.Find('\n');
    return nl == wxNOT_FOUND ? s : s.Left((size_t)nl);
}

wxFont UiFont(int points) {
    wxFont f = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    static int s_face = -1; // -1 not looked up, 0 none, 1 IPAGothic, 2 IPAPGothic
    if (s_face < 0) {
        // The proportional face wins when both are installed. The answer is kept for the life of
        // the process, as enumerating fonts on each call would be wasted work.
        s_face = wxFontEnumerator::IsValidFacename("IPAPGothic") ? 2
                 : wxFontEnumerator::IsValidFacename("IPAGothic") ? 1 : 0;
    }
    if (s_face == 2) f.SetFaceName("IPAPGothic");
    else if (s_face == 1) f.SetFaceName("IPAGothic");
    if (points > 0) f.SetPointSize(points);
    return f;
}

namespace {
// A static inside a function is built at first use, so a driver can be set even while other
// globals are still being constructed.
ModalDriver& Driver() {
    static ModalDriver s_fn;
    return s_fn;
}
} // namespace

void SetModalDriver(ModalDriver fn) { Driver() = std::move(fn); }
bool HasModalDriver() { return bool(Driver()); }

int RunModal(wxDialog& dlg) {
    if (Driver()) {
        // The same initialisation as a shown dialog gets, without the loop.
        dlg.InitDialog();
        // Called through a copy, so a driver that calls SetModalDriver does not destroy the
        // function it is running in.
        ModalDriver fn = Driver();
        int rc = fn(dlg);
        dlg.SetReturnCode(rc);
        return rc;
    }
    return dlg.ShowModal();
}

void LinkMnemonic(wxStaticText* label, wxWindow* target) {
    if (!label || !target || !label->m_widget || !target->m_widget) return;
    GtkWidget* l = label->m_widget;
    // The label's widget may be a container around the GtkLabel; the mnemonic has to be set on the
    // label inside.
    if (!GTK_IS_LABEL(l) && GTK_IS_BIN(l)) l = gtk_bin_get_child(GTK_BIN(l));
    if (l && GTK_IS_LABEL(l)) gtk_label_set_mnemonic_widget(GTK_LABEL(l), target->m_widget);
}

namespace {
FilePromptDriver& FileDriver() {
    static FilePromptDriver s_fn;
    return s_fn;
}
} // namespace

void SetFilePromptDriver(FilePromptDriver fn) { FileDriver() = std::move(fn); }

wxString PromptForTagFile(wxWindow* parent, bool fSave, const wxString& dir, const wxString& name) {
    if (FileDriver()) return FileDriver()(fSave, dir, name);
    wxString filter = ResTextField(1, 3) + "|*.tax";
    long style = fSave ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    wxFileDialog dlg(parent, fSave ? wxString::FromUTF8("名前を付けて保存") : wxString::FromUTF8("開く"), dir, name,
                     filter, style);
    if (dlg.ShowModal() != wxID_OK) return wxString();
    return dlg.GetPath();
}

namespace {
gboolean IsExecutableFile(const GtkFileFilterInfo* info, gpointer) {
    if (!info->filename) return FALSE;
    // Folders usually carry the execute bit too, so the regular-file test is needed beside it.
    return g_file_test(info->filename, G_FILE_TEST_IS_REGULAR) &&
           g_file_test(info->filename, G_FILE_TEST_IS_EXECUTABLE);
}
} // namespace

wxString PromptForProgram(wxWindow* parent, const wxString& title, const wxString& current) {
    wxFileName cur(current);
    if (FileDriver()) return FileDriver()(false, cur.GetPath(), cur.GetFullName());
    wxWindow* top = parent ? wxGetTopLevelParent(parent) : nullptr;
    GtkWidget* dlg = gtk_file_chooser_dialog_new(title.utf8_str(), top ? GTK_WINDOW(top->m_widget) : nullptr,
                                                 GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
                                                 "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileFilter* programs = gtk_file_filter_new();
    gtk_file_filter_set_name(programs, "ｱﾌﾟﾘｹｰｼｮﾝ");
    gtk_file_filter_add_custom(programs, GTK_FILE_FILTER_FILENAME, IsExecutableFile, nullptr, nullptr);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All Files (*)");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dlg), programs);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dlg), all);
    // An existing file is preselected; otherwise the chooser opens in the proposed path's folder,
    // if it has one.
    if (!current.empty() && cur.FileExists()) gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dlg), current.utf8_str());
    else if (!cur.GetPath().empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dlg), cur.GetPath().utf8_str());
    wxString chosen;
    if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
        gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg));
        if (f) chosen = wxString::FromUTF8(f);
        g_free(f);
    }
    gtk_widget_destroy(dlg);
    return chosen;
}

// An empty result stands for null or empty input as well as for a path that cannot be mapped.
std::string HostPathOf(const char* dosPath) {
    std::string host;
    if (!dosPath || !*dosPath || !DosToHost(dosPath, host)) return {};
    return host;
}

std::string DosPathOf(const std::string& hostPath) {
    std::string dos;
    if (hostPath.empty() || !HostToDos(hostPath, dos)) return {};
    return dos;
}
