#pragma once

// Connects what the layers below the shell ask for to the shell's widgets and pages: snack bars
// and alerts, and the pages the side menu and the chart windows open. Whatever builds a part of the shell (the
// application, its navigator, the home page) calls it; calling it again changes nothing.
void installShellServices();
