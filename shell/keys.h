// The main window's keyboard: the keys a Windows user expects of a window
// with a search box and two lists, taken before the message is dispatched.
#pragma once

#include <windows.h>

// True when `msg` was a key of the main window and has been acted on; the
// message loop then neither translates nor dispatches it. Modal loops do not
// call it, so a form's keys stay the form's.
bool MainWindowKey(const MSG& msg);
