// What the parts of the field controls share: the kinds, the running bar's
// timer and the steps one part asks of another (fieldctl.cpp: the controls,
// their shape, styles and shown values; fieldproc.cpp: the field procedure
// with the clipboard keys; fieldinput.cpp: the input loops).
#pragma once

#include <windows.h>

#include <string>

#include "app.h"
#include "dialog.h"

namespace pxfield {

inline PxApp &app() { return *px_app(); }

inline bool isInputKind(int kind) { return kind == 1 || kind == 4; }
inline bool isReadOnlyKind(int kind) { return kind == 5 || kind == 8; }
// The kinds shown in an edit control: only they edit through a formatter.
inline bool isEditKind(const PxFieldCtl &c) {
    return !(c.options & kPxPlainText) && (isInputKind(c.kind) || isReadOnlyKind(c.kind) || c.kind == 2);
}

inline bool isRunningBar(const PxFieldCtl &c) { return c.kind == 7 && (c.options & kPxEditForm); }
constexpr UINT_PTR kRunningBarTimer = 256;

inline bool isMark(const PxFieldCtl &c) { return c.kind == 7 && (c.options & (kPxCheckBox | kPxRadio)); }

// fieldctl.cpp
std::string shownText(const PxFieldCtl &c, bool forEdit);
void setEdge(HWND wnd, DWORD edge);
DWORD edgeStyle(const PxFieldCtl &c);
bool showsValueAsText(const PxFieldCtl &c);

}  // namespace pxfield
