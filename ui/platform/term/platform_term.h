// Terminal backend of the windowing platform: forms as line prompts when there is no display.
#pragma once

// Whether standard input and output are both a terminal.
bool platformTermUsable();
// Installs the terminal backend on standard input and output; false (and
// nothing installed) when they are not both a terminal.
bool platformTermInstall();
// Destroys the remaining windows, gives the terminal its settings back and
// removes the backend.
void platformTermShutdown();
