/* Identifiers of the Windows resources, shared by tarnholt-launcher.rc and the
   code that loads them. Plain macros: the resource compiler reads this file. */
#ifndef TARNHOLT_RESOURCE_IDS_H
#define TARNHOLT_RESOURCE_IDS_H

/* The launcher's icon group; the window loads it with
   LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(TARNHOLT_ICON_ID)). */
#define TARNHOLT_ICON_ID 1

#endif
