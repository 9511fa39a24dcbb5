/*
 * Fetches a reply's text from its global atom and deletes the atom, leaving binary-ready notices
 * alone.
 */
#include "build/dialogs/replytext.h"

#include "corvane/corvane.h"
#include "platform/atoms.h"

std::string TakeReplyText(WPARAM wParam)
{
    std::string text;
    const ATOM atom = ATOM(wParam & CI_REPLY_ATOM_MASK);
    if (wParam != CI_REPLY_BINARY_READY && atom != 0) {
        plat::GlobalGetAtomName(atom, text);
        plat::GlobalDeleteAtom(atom);
    }
    return text;
}
