/*
 * Turns a MenuItem table into a popup menu, building each submenu recursively, and shows it with
 * TPM_RETURNCMD so that the chosen id comes back as the return value instead of arriving as
 * WM_COMMAND.
 */
#include "shell/menu.h"

#include "shell/forms.h"
#include "shell/main.h"

HMENU build_menu(std::span<const MenuItem> items) {
    HMENU menu = CreatePopupMenu();
    for (const MenuItem& m : items) {
        // The submenu is built first and handed to its parent, which owns it from then on, so
        // DestroyMenu on the top menu frees it as well.
        if (!m.sub.empty())
            AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(build_menu(m.sub)), m.text.c_str());
        else if (m.id == 0)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(m.id), m.text.c_str());
    }
    return menu;
}

int track_menu(HMENU menu, POINT screen, UINT align) {
    BeginModal();
    int cmd = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | align, screen.x, screen.y, 0, g_hwnd,
                             nullptr);
    EndModal();
    DestroyMenu(menu);
    return cmd;
}
