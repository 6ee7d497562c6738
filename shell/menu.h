// Popup menus built from tables: each menu is a table of entries beside the
// commands it sends, and one builder and one tracker serve every menu.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

// id 0 without `sub` is a separator; an entry with `sub` opens a submenu.
struct MenuItem {
    MenuItem(int id_, std::wstring text_, std::vector<MenuItem> sub_ = {})
        : id(id_), text(std::move(text_)), sub(std::move(sub_)) {}

    int id = 0;
    std::wstring text;
    std::vector<MenuItem> sub;
};

HMENU build_menu(std::span<const MenuItem> items);
// Shows the menu at a screen point between BeginModal and EndModal, destroys
// it and returns the chosen id (0 for none). align: TPM_* alignment flags.
int track_menu(HMENU menu, POINT screen, UINT align);
