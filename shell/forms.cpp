/*
 * Modal machinery for the shell. BeginModal and EndModal bracket every dialog: they drain pending
 * input, disable the main window, set g_modal and remember the focused control, and EndModal then
 * restores the focus and runs callbacks queued by ShowWhenFree. Msg, MsgYN, MsgBoxModal,
 * PickFilesModal and ShowForm all refuse to open while g_modal is set. ShowForm builds a popup
 * from FormField rows using form_layout, runs its own message loop until the window is destroyed,
 * and copies the control values back into the fields only on 确定. File and folder pickers and
 * shell-open helpers complete the file.
 */
#include "shell/forms.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "core/files.h"
#include "core/paths.h"
#include "shell/geometry.h"
#include "shell/main.h"
#include "shell/tasks.h"
#include "shell/ui.h"

namespace {

// Input controls get 1000 + row and browse buttons get 9000 + row. FormProc maps a browse id back
// to its row, and the two ranges stay apart while a form has fewer than 8000 rows.
const wchar_t kFormClass[] = L"QuillfolioForm";
constexpr int kBrowseIdBase = 9000;
constexpr int kInputIdBase = 1000;

// Callbacks queued by ShowWhenFree while a modal was open; they run oldest first once the modal
// closes.
std::vector<std::function<void()>> g_heldBack;
// The main window's focused control when a modal opened: disabling the
// window takes the focus away, and the keyboard should find it again.
HWND g_focusBefore = nullptr;

// Each callback is moved out and erased before it runs, so one that queues more leaves the vector
// consistent. If a callback opens a modal the loop stops, and the rest wait for that modal's
// EndModal.
void run_held_back() {
    while (!g_modal && !g_heldBack.empty()) {
        std::function<void()> show = std::move(g_heldBack.front());
        g_heldBack.erase(g_heldBack.begin());
        show();
    }
}

// Lives on ShowForm's stack and is reached through GWLP_USERDATA; inputs[i] is the control for
// (*fields)[i].
struct FormState {
    std::vector<FormField>* fields = nullptr;
    std::vector<HWND> inputs;
    bool ok = false;
};

// Returns null for messages that arrive before ShowForm stores the pointer, such as those sent
// during CreateWindowExW.
FormState* form_state(HWND hwnd) {
    return reinterpret_cast<FormState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The window class decides how the value is read. A Button gives 1 or 0 by its check state. A
// COMBOBOX gives the selected item's text when its length is 1 to 4094, and otherwise falls
// through to its window text. Anything else gives its window text, cut to 4094 characters.
std::wstring read_input(HWND input) {
    wchar_t cls[32] = {};
    GetClassNameW(input, cls, 32);
    std::vector<wchar_t> buf(4096, 0);
    if (lstrcmpiW(cls, L"Button") == 0) return SendMessageW(input, BM_GETCHECK, 0, 0) == BST_CHECKED ? L"1" : L"0";
    if (lstrcmpiW(cls, L"COMBOBOX") == 0) {
        LRESULT sel = SendMessageW(input, CB_GETCURSEL, 0, 0);
        if (sel != CB_ERR) {
            LRESULT len = SendMessageW(input, CB_GETLBTEXTLEN, sel, 0);
            if (len >= 1 && len <= 4094) {
                SendMessageW(input, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(buf.data()));
                return buf.data();
            }
        }
    }
    GetWindowTextW(input, buf.data(), 4095);
    return buf.data();
}

// Values are copied before DestroyWindow, which destroys the child controls with it. Only this
// path sets ok, so a cancelled form leaves the fields untouched.
void form_ok(HWND hwnd, FormState* st) {
    for (size_t i = 0; i < st->fields->size() && i < st->inputs.size(); ++i)
        (*st->fields)[i].value = read_input(st->inputs[i]);
    st->ok = true;
    DestroyWindow(hwnd);
}

// A cancelled folder picker returns an empty string, and the input's text stays as it was.
void form_browse(HWND hwnd, FormState* st, size_t k) {
    if (k >= st->inputs.size()) return;
    std::wstring dir = pick_folder(hwnd, L"选择文件夹");
    if (!dir.empty()) SetWindowTextW(st->inputs[k], dir.c_str());
}

// Every control gets g_font, so the text widths measured by widest_label match what is drawn.
HWND make_child(HWND parent, DWORD ex, const wchar_t* cls, const std::wstring& text, DWORD style,
                int x, int y, int w, int h, int id) {
    HWND c = CreateWindowExW(ex, cls, text.c_str(), style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), g_inst, nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), TRUE);
    return c;
}

std::vector<FormRow> form_rows(const std::vector<FormField>& fields) {
    std::vector<FormRow> rows;
    for (const FormField& f : fields) rows.push_back({f.multiline, f.browse});
    return rows;
}

// Sizes the label column to the longest label, measured in g_font on the parent's DC.
int widest_label(HWND parent, const std::vector<FormField>& fields) {
    HDC dc = GetDC(parent);
    int w = 0;
    for (const FormField& f : fields) w = std::max(w, ui::text_width(dc, f.label, g_font));
    ReleaseDC(parent, dc);
    return w;
}

// Controls are created at 0,0 and then moved into their layout box.
HWND place(HWND c, const LayoutBox& b) {
    MoveWindow(c, b.x, b.y, b.w, b.h, TRUE);
    return c;
}

// Creates the controls of every row at the boxes of the layout.
void build_form_rows(HWND form, FormState& st, const FormLayout& layout) {
    auto& fields = *st.fields;
    // Stops at the shorter of fields and layout rows. inputs is filled in row order, which form_ok
    // relies on.
    for (size_t i = 0; i < fields.size() && i < layout.rows.size(); ++i) {
        const FormField& f = fields[i];
        const FormRowBoxes& b = layout.rows[i];
        make_child(form, 0, L"STATIC", f.label, WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_NOPREFIX, b.label.x,
                   b.label.y, b.label.w, b.label.h, -1);
        HWND input;
        int id = kInputIdBase + static_cast<int>(i);
        const LayoutBox& in = b.input;
        // A check text takes precedence over options, and options over an edit box.
        if (!f.check.empty()) {
            input = make_child(form, 0, L"BUTTON", f.check, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                               in.x, in.y, in.w, in.h, id);
            SendMessageW(input, BM_SETCHECK, f.value == L"1" ? BST_CHECKED : BST_UNCHECKED, 0);
        } else if (!f.options.empty()) {
            // The combo is given six rows' height so that its drop-down list has room.
            input = make_child(form, WS_EX_CLIENTEDGE, L"COMBOBOX", L"", 0x50810083, in.x, in.y, in.w, 6 * in.h, id);
            for (const std::wstring& o : f.options)
                SendMessageW(input, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(o.c_str()));
            LRESULT at = SendMessageW(input, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(f.value.c_str()));
            // A value not among the options selects the first option, so read_input returns that
            // option rather than the old value.
            SendMessageW(input, CB_SETCURSEL, at == CB_ERR ? 0 : at, 0);
        } else {
            DWORD style = f.multiline ? 0x50A11044 : 0x50810080;
            if (f.read_only) style |= ES_READONLY;
            input = make_child(form, WS_EX_CLIENTEDGE, L"EDIT", f.value, style, in.x, in.y, in.w, in.h, id);
        }
        st.inputs.push_back(input);
        if (f.browse)
            place(ui::create_button(form, kBrowseIdBase + static_cast<int>(i), L"浏览…", ui::Normal, 0, 0),
                  b.browse);
    }
}

// With the ids IDOK and IDCANCEL, IsDialogMessageW maps Enter and Esc to these buttons, and
// FormProc acts on both.
void build_form_buttons(HWND form, const FormLayout& layout) {
    place(ui::create_button(form, IDOK, L"确定", ui::Primary, 0, 0), layout.ok);
    place(ui::create_button(form, IDCANCEL, L"取消", ui::Normal, 0, 0), layout.cancel);
}

// A push button, not a check box: Enter on a check box confirms the form.
bool is_button(HWND h) {
    wchar_t cls[16] = {};
    GetClassNameW(h, cls, 16);
    return lstrcmpiW(cls, L"Button") == 0 && (GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK) != BS_AUTOCHECKBOX;
}

// Enter on a focused button presses that button: the owner-drawn buttons do
// not tell the dialog keys that they are push buttons.
bool enter_on_button(HWND form, const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_RETURN) return false;
    HWND focus = GetFocus();
    if (!IsChild(form, focus) || !is_button(focus)) return false;
    SendMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED), reinterpret_cast<LPARAM>(focus));
    return true;
}

// The keys of a dialog box: Tab and Shift+Tab in creation (reading) order,
// Enter presses 确定 (or the focused button), Esc presses 取消.
void run_form_loop(HWND form) {
    MSG msg;
    // The loop ends once the form is destroyed; FormProc's WM_DESTROY posts WM_NULL so that
    // GetMessageW wakes up for that check.
    while (IsWindow(form) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // WM_COMMAND messages posted to the main window in the meantime, such as a reposted menu
        // choice, are discarded, not deferred.
        if (msg.message == WM_COMMAND && msg.hwnd == g_hwnd && g_hwnd) continue;
        if (enter_on_button(form, msg) || IsDialogMessageW(form, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

// Discards queued mouse and key input and pending main-window commands, so clicks made before the
// dialog appeared do not act after it. The focus is remembered only by the outermost call, while
// g_modal is still false, and only if that control is a child of the main window.
void BeginModal() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
    while (PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    if (g_hwnd)
        while (PeekMessageW(&msg, g_hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
        }
    HWND focus = GetFocus();
    if (!g_modal) g_focusBefore = g_hwnd && focus && IsChild(g_hwnd, focus) ? focus : nullptr;
    g_modal = true;
    if (g_hwnd) EnableWindow(g_hwnd, FALSE);
}

// Clears g_modal whatever the nesting. Focus goes back only if the remembered control still exists
// and is visible and the main window is in the foreground. Held-back callbacks are posted through
// PostToUi, so they run after the caller has finished, not inside it.
void EndModal() {
    g_modal = false;
    if (g_hwnd) EnableWindow(g_hwnd, TRUE);
    if (g_focusBefore && IsWindow(g_focusBefore) && IsWindowVisible(g_focusBefore) &&
        GetForegroundWindow() == g_hwnd)
        SetFocus(g_focusBefore);
    g_focusBefore = nullptr;
    ApplyBusyUI();
    if (g_hwnd && !g_heldBack.empty()) PostToUi(run_held_back);
}

// Runs show at once when no modal is open; otherwise it is queued for run_held_back.
void ShowWhenFree(std::function<void()> show) {
    if (!g_modal) {
        show();
        return;
    }
    g_heldBack.push_back(std::move(show));
}

void Msg(HWND parent, const std::wstring& text, const std::wstring& caption) {
    // While a modal is open the warning is dropped, not queued; ShowWhenFree is the queuing path.
    if (g_modal) return;
    BeginModal();
    MessageBoxW(parent, text.c_str(), caption.c_str(), MB_TOPMOST | MB_ICONWARNING);
    EndModal();
}

bool MsgYN(HWND parent, const std::wstring& text, const std::wstring& caption, UINT icon) {
    // While a modal is open the answer counts as No.
    if (g_modal) return false;
    BeginModal();
    int r = MessageBoxW(parent, text.c_str(), caption.c_str(), icon | MB_TOPMOST | MB_YESNO);
    EndModal();
    return r == IDYES;
}

// Warns when there is no current course; either way the caller receives the optional and must
// check it.
std::optional<Course> RequireCourse(const wchar_t* warning) {
    std::optional<Course> c = CurrentCourse();
    if (!c) Msg(g_hwnd, warning, kCaption);
    return c;
}

void MsgBoxModal(const std::wstring& text, const std::wstring& caption, UINT flags) {
    if (g_modal) return;
    BeginModal();
    MessageBoxW(g_hwnd, text.c_str(), caption.c_str(), flags);
    EndModal();
}

// Returns true only after 确定, and only then are the fields written. The parent is disabled as well
// as the main window. After run_form_loop the parent is re-enabled and brought to the front before
// EndModal runs, so that EndModal's foreground check can restore the old focus.
bool ShowForm(HWND parent, const std::wstring& title, std::vector<FormField>& fields, int width_96) {
    if (g_modal) return false;
    BeginModal();

    WNDCLASSW wc = {};
    wc.lpfnWndProc = FormProc;
    wc.hInstance = g_inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kFormClass;
    // On later calls the class already exists and RegisterClassW fails, leaving the first
    // registration in use.
    RegisterClassW(&wc);

    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The form may be at most the work area's width less 40 scaled pixels.
    const FormLayout layout = form_layout(form_rows(fields), width_96, ui::dpi(), widest_label(parent, fields),
                                          work.right - work.left - ui::scale(40));
    const DWORD style = WS_POPUPWINDOW | WS_DLGFRAME;
    RECT wr = {0, 0, layout.client_w, layout.client_h};
    AdjustWindowRectEx(&wr, style, FALSE, WS_EX_DLGMODALFRAME);
    int ww = wr.right - wr.left, wh = wr.bottom - wr.top;
    RECT pr;
    if (!parent || !GetWindowRect(parent, &pr)) GetWindowRect(GetDesktopWindow(), &pr);
    // Centred on the parent, or on the desktop when there is none. Example: a parent 1000 wide
    // with its left edge at 0 and a form 600 wide give x = 200.
    int x = pr.left + (pr.right - pr.left - ww) / 2, y = pr.top + (pr.bottom - pr.top - wh) / 2;

    FormState st;
    st.fields = &fields;
    HWND form = CreateWindowExW(WS_EX_DLGMODALFRAME, kFormClass, title.c_str(), style, x, y, ww, wh,
                                parent, nullptr, g_inst, nullptr);
    if (!form) {
        EndModal();
        return false;
    }
    // The state is attached before the controls are created, so their notifications already find
    // it.
    SetWindowLongPtrW(form, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&st));
    build_form_rows(form, st, layout);
    build_form_buttons(form, layout);

    if (parent) EnableWindow(parent, FALSE);
    ShowWindow(form, SW_SHOW);
    SetForegroundWindow(form);
    // Focus starts on the first input, or on 确定 for a form without inputs.
    SetFocus(st.inputs.empty() ? GetDlgItem(form, IDOK) : st.inputs[0]);
    run_form_loop(form);

    if (parent) {
        EnableWindow(parent, TRUE);
        SetForegroundWindow(parent);
    }
    EndModal();
    return st.ok;
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    FormState* st = form_state(hwnd);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        ui::fill(dc, rc, ui::C.surface);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Background erasing is skipped because WM_PAINT fills the whole client area.
    case WM_ERASEBKGND:
        return 1;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ui::C.text);
        // Labels and edits draw their text with a transparent background on g_brushCard.
        return reinterpret_cast<LRESULT>(g_brushCard);
    }
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        if (dis->CtlType != ODT_BUTTON) break;
        ui::draw_button(dis->hwndItem, dis);
        return 1;
    }
    case WM_COMMAND: {
        int id = LOWORD(wp);
        // The buttons also report presses and focus changes; only a click acts.
        if (!st || !ui::is_click(HIWORD(wp))) break;
        if (id == IDOK) {
            form_ok(hwnd, st);
        } else if (id == IDCANCEL) {
            DestroyWindow(hwnd);
        } else if (id >= kBrowseIdBase && id < kBrowseIdBase + static_cast<int>(st->fields->size())) {
            form_browse(hwnd, st, static_cast<size_t>(id - kBrowseIdBase));
        }
        return 0;
    }
    case WM_NEXTDLGCTL:
        // A multi-line edit asks its parent to move on at Tab.
        if (!LOWORD(lp))
            if (HWND next = GetNextDlgTabItem(hwnd, GetFocus(), wp != 0)) SetFocus(next);
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        // WM_NULL only wakes the thread's GetMessageW so that run_form_loop sees the form is gone;
        // no WM_QUIT is posted.
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Shows a read-only multi-line form; its result is not used.
void ShowTextDialog(HWND parent, const std::wstring& title, const std::wstring& text) {
    std::vector<FormField> fields(1);
    fields[0].label = L"内容";
    fields[0].value = text;
    fields[0].multiline = true;
    fields[0].read_only = true;
    ShowForm(parent, title, fields, 760);
}

// A multi-select buffer holds the folder and then each file name, NUL-separated and ending with an
// empty string. Example: the parts C:\d, a.pdf and b.pdf give C:\d\a.pdf and C:\d\b.pdf. A single
// part is one full path, and it is dropped if it names a folder; empty names are skipped.
std::vector<std::wstring> split_picked_files(const wchar_t* buf, size_t len) {
    std::vector<std::wstring> parts;
    size_t i = 0;
    while (i < len && buf[i]) {
        size_t start = i;
        while (i < len && buf[i]) ++i;
        parts.emplace_back(buf + start, i - start);
        ++i;
    }
    std::vector<std::wstring> out;
    if (parts.size() == 1) {
        if (!dir_exists(parts[0])) out.push_back(parts[0]);
    } else {
        for (size_t k = 1; k < parts.size(); ++k)
            if (!parts[k].empty()) out.push_back(path_join(parts[0], parts[k]));
    }
    return out;
}

// Uses kFilter when filter is null. A cancelled dialog, or a selection that does not fit the
// 32768-character buffer, returns an empty list.
std::vector<std::wstring> pick_files(HWND parent, const std::wstring& title, const wchar_t* filter) {
    std::vector<wchar_t> buf(32768, 0);
    static const wchar_t kFilter[] =
        L"所有支持的文件\0*.pdf;*.docx;*.pptx;*.xlsx;*.doc;*.ppt;*.xls;*.txt;*.md;*.rtf;*.csv;*.zip;"
        L"*.rar;*.7z;*.jpg;*.jpeg;*.png;*.mp4\0全部文件 (*.*)\0*.*\0";
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = parent;
    ofn.lpstrFilter = filter ? filter : kFilter;
    ofn.lpstrFile = buf.data();
    ofn.nMaxFile = static_cast<DWORD>(buf.size());
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&ofn)) return {};
    return split_picked_files(buf.data(), buf.size());
}

// Returns an empty list while another modal is open.
std::vector<std::wstring> PickFilesModal(const std::wstring& title, const wchar_t* filter) {
    if (g_modal) return {};
    BeginModal();
    std::vector<std::wstring> files = pick_files(g_hwnd, title, filter);
    EndModal();
    return files;
}

// A pick that is not a file-system folder, or that SHGetPathFromIDListW cannot convert, returns an
// empty string; the item list is freed in either case.
std::wstring pick_folder(HWND parent, const std::wstring& title) {
    BROWSEINFOW bi = {};
    bi.hwndOwner = parent;
    bi.lpszTitle = title.c_str();
    bi.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
    if (!pidl) return L"";
    wchar_t path[262] = {};
    BOOL ok = SHGetPathFromIDListW(pidl, path);
    CoTaskMemFree(pidl);
    return ok ? std::wstring(path) : std::wstring();
}

// Opens the path with its associated program; the result of ShellExecuteW is not checked.
void shell_open(const std::wstring& path) {
    ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Starts Explorer with /select so the item is shown highlighted in its folder; the quotes keep a
// path with spaces in one piece.
void shell_reveal(const std::wstring& path) {
    std::wstring args = L"/select,\"" + path + L"\"";
    ShellExecuteW(nullptr, L"open", L"explorer.exe", args.c_str(), nullptr, SW_SHOWNORMAL);
}
