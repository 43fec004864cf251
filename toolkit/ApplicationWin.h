// The Windows side of ending on the session's word: the console's Ctrl+C, Ctrl+Break and close
// events and the session's end close the program as the termination signals do elsewhere.
#pragma once

class TApplication;

void HandleWindowsTermination(TApplication &application);
