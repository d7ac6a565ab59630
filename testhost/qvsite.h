// The class of a test's site for comscript's objects: the four members the
// embedded instance's texts reach, with dispids 1 to 4.
#pragma once

#include "qvobject.h"

namespace th {

inline const QvMemberEntry *QVSCB siteMembers() {
    static const QvMemberEntry rows[] = {
        {"OnPrint", 1, 0, nullptr, kQvMethod, 5, {}},   {"OnMessage", 2, 0, nullptr, kQvMethod, 5, {}},
        {"OnErrPrint", 3, 0, nullptr, kQvMethod, 5, {}}, {"OnMsgBox", 4, 0, nullptr, kQvMethod, 5, {}},
        {nullptr, -1, 0, nullptr, 0, 0, {}},
    };
    return rows;
}
inline const QvClassRecord *QVSCB siteClass() {
    static const QvClassRecord rec{TDispStub_class, siteMembers, "TSite", 0};
    return &rec;
}

}  // namespace th
