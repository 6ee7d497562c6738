/*
 * Handles the main window's keys before the message loop translates or dispatches them.
 * MainWindowKey only looks at key messages of the main window or its children, and only while no
 * modal is open. It first takes the page-wide shortcuts: F5 refresh, Ctrl+F or Ctrl+E for the
 * search box, and on the files page F3 for preview hits and Tab for the focus ring. It then hands
 * the key to the handler of the file list or the course list, whichever has it. The menu key
 * (Apps, or Shift+F10) opens the context menu at the list's current row, and its key-up is
 * swallowed. A true result means the key was consumed.
 */
#include "shell/keys.h"

#include <commctrl.h>

#include <array>

#include "shell/course_cmds.h"
#include "shell/forms.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/menu.h"
#include "shell/preview.h"
#include "shell/ui.h"

namespace {

// The high bit of GetKeyState is set while the key is down, as of the message being read from the
// queue.
bool down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// Tab and Shift+Tab cycle the three places of the files page in reading order.
void cycle_focus(HWND from, bool back) {
    const std::array<HWND, 3> ring = {g_searchEdit, g_courseList, g_fileList};
    int at = -1;
    for (int i = 0; i < 3; ++i)
        if (from == ring[static_cast<size_t>(i)]) at = i;
    // A window outside the ring starts at 0, the search box. Forward from the course list (1)
    // gives 2. Back from the search box (0) gives (0+2)%3 = 2, the file list: adding 2 steps back
    // one place without a negative remainder.
    int next = at < 0 ? 0 : (at + (back ? 2 : 1)) % 3;
    SetFocus(ring[static_cast<size_t>(next)]);
    // All of the query is selected, so typing replaces it.
    if (ring[static_cast<size_t>(next)] == g_searchEdit) SendMessageW(g_searchEdit, EM_SETSEL, 0, -1);
}

// Combined LVNI flags ask for a row holding both states; the result is -1 when no row is focused
// and selected.
int focused_row() {
    return static_cast<int>(SendMessageW(g_fileList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                         LVNI_FOCUSED | LVNI_SELECTED));
}

// The row's menu opens below the row's name, as a right click there would.
void file_menu_at_row() {
    int row = focused_row();
    if (row < 0) return;
    // The row is scrolled into view first, so the rectangle read next is where the row really is.
    SendMessageW(g_fileList, LVM_ENSUREVISIBLE, row, FALSE);
    RECT r = {};
    // On input, LVM_GETITEMRECT reads from rect.left which part of the row to measure; LVIR_BOUNDS
    // asks for the whole row.
    r.left = LVIR_BOUNDS;
    SendMessageW(g_fileList, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    // ShowContextMenu takes list client coordinates and converts them to the screen itself.
    ShowContextMenu(r.left + ui::scale(40), r.bottom, row);
}

void course_menu_at_row() {
    int row = static_cast<int>(SendMessageW(g_courseList, LB_GETCURSEL, 0, 0));
    if (row < 0) return;
    RECT r = {};
    SendMessageW(g_courseList, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    POINT pt = {r.left + ui::scale(40), r.bottom};
    ClientToScreen(g_courseList, &pt);
    // The chosen course command is posted as a button click's WM_COMMAND, so it runs through the
    // main window's usual command handling, as the right-click menu's does.
    int cmd = track_menu(BuildCourseMenu(), pt, 0);
    if (cmd > 0) PostMessageW(g_hwnd, WM_COMMAND, MAKEWPARAM(cmd, BN_CLICKED), 0);
}

bool menu_key(const MSG& msg) {
    return (msg.message == WM_KEYDOWN && msg.wParam == VK_APPS) ||
           (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F10 && down(VK_SHIFT));
}

// The key-up of the menu key would make a second menu (WM_CONTEXTMENU) or,
// for F10, open the tools menu.
bool menu_key_up(const MSG& msg) {
    return (msg.message == WM_KEYUP && msg.wParam == VK_APPS) ||
           (msg.message == WM_SYSKEYUP && msg.wParam == VK_F10 && down(VK_SHIFT));
}

bool file_list_key(const MSG& msg) {
    if (menu_key(msg)) {
        file_menu_at_row();
        return true;
    }
    // Beyond the menu key only key-downs matter; key-ups and characters go on to the list.
    if (msg.message != WM_KEYDOWN) return false;
    // 0 when no row is focused and selected.
    int64_t id = RowFileId(focused_row());
    if (msg.wParam == VK_RETURN) {
        std::wstring path = RowFullPath(focused_row());
        if (!path.empty()) shell_open(path);
        return true;
    }
    if (msg.wParam == VK_DELETE) {
        // Delete goes through the menu's remove command, confirmation included. Return and Delete
        // are consumed even with no row, so the list does not act on them itself.
        if (id != 0) RunFileMenuCommand(id, kFileRemove);
        return true;
    }
    return false;
}

bool course_list_key(const MSG& msg) {
    if (menu_key(msg)) {
        course_menu_at_row();
        return true;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_DELETE) {
        DoDeleteCourse();
        return true;
    }
    return false;
}

}  // namespace

bool MainWindowKey(const MSG& msg) {
    // Keys pass untouched while a modal is open or before the main window exists.
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || g_modal || !g_hwnd) return false;
    // Keys of other top-level windows, such as forms and boxes, are left to those windows.
    if (msg.hwnd != g_hwnd && !IsChild(g_hwnd, msg.hwnd)) return false;
    // Swallowed before anything else, so the key-up finds no later branch.
    if (menu_key_up(msg)) return true;
    const bool ctrl = down(VK_CONTROL), alt = down(VK_MENU);
    // Keys held with Alt are left to the system.
    if (msg.message == WM_KEYDOWN && !alt) {
        if (msg.wParam == VK_F5 && !ctrl) {
            RefreshAll();
            return true;
        }
        if (ctrl && (msg.wParam == 'F' || msg.wParam == 'E')) {
            FocusSearch();
            return true;
        }
        // F3 and Shift+F3 walk the preview's hits, as a find does in an editor.
        if (msg.wParam == VK_F3 && !ctrl && g_page == 1) {
            StepPreview(down(VK_SHIFT) ? -1 : 1);
            return true;
        }
        if (msg.wParam == VK_TAB && !ctrl && g_page == 1) {
            cycle_focus(GetFocus(), down(VK_SHIFT));
            return true;
        }
    }
    // Keys for the lists count only on the files page (page 1).
    if (g_page != 1) return false;
    if (msg.hwnd == g_fileList) return file_list_key(msg);
    if (msg.hwnd == g_courseList) return course_list_key(msg);
    return false;
}
