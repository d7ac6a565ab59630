// What the parts of the dialog share (dialog.cpp: the record, opening and
// closing; dialogwnd.cpp: the window, its painting and its controls'
// colours; dialogops.cpp: what the requests do on an open dialog).
#pragma once

#include <string>

#include "app.h"
#include "dialog.h"

namespace pxdlg {

inline PxApp &app() { return *px_app(); }

inline std::string display(const std::string &oem, int font) {
    return app().oemFont[font] ? oem : px_oemToAnsi(oem.c_str());
}

inline int margin(const PxDialog *d) { return (d->flags & kPxDlgNoBorder) ? 0 : 1; }

// dialog.cpp: takes the dialog out of its parent's children and its level.
void unlinkDialog(PxDialog *d);

// dialogwnd.cpp
bool registerClass();

}  // namespace pxdlg
