/*
 * Keeps one current presentation, at first a do-nothing object, so callers need no null check.
 */
#include "script/ScriptPresentation.h"

namespace kscriptpresentation_internal {
ScriptPresentation sNothing;
ScriptPresentation* sCurrent = &sNothing;
} // namespace kscriptpresentation_internal

ScriptPresentation& GetScriptPresentation() { return *kscriptpresentation_internal::sCurrent; }

void SetScriptPresentation(ScriptPresentation* pPresentation) {
    using namespace kscriptpresentation_internal;
    // The object is only borrowed: put null back before destroying it.
    sCurrent = pPresentation ? pPresentation : &sNothing;
}
