#pragma once
// Effects that draw their editors with GL load Mesa's DRI driver; Mesa unloads it again when
// an editor closes its display, and the blocks the driver keeps in its own globals then look
// lost to the sanitizer build's leak checker. Tests pin the drivers loaded at that point.
// Main thread, once an editor has drawn.
void pinLoadedGlDrivers();
