/*
 * Starts the app, runs its loop and ends it; a failed start exits at once with its code.
 */
#include <windows.h>

#include "shell/main.h"

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int show) {
    int code = 0;
    if (!AppStart(inst, show, code)) return code;
    code = AppLoop();
    AppEnd();
    return code;
}
