#pragma once
// The text of a reply the controller link posts to a window.

#include "platform/wintypes.h"

#include <string>

// The reply's text from the message's wParam; its atom is freed, so call once per message. Empty
// for a binary-ready notice and for a reply without text.
std::string TakeReplyText(WPARAM wParam);
