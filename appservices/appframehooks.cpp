/*
 * Keeps two process-wide items: the hooks object, made on first use, and the message-box flag.
 */
#include "appservices/appframehooks.h"

namespace {
int g_messageBoxOpen = 0;
}

CAppFrameHooks &CAppFrameHooks::instance()
{
    static CAppFrameHooks hooks;
    return hooks;
}

int IsMessageBoxOpen()
{
    return g_messageBoxOpen;
}

void SetMessageBoxOpen(int open)
{
    g_messageBoxOpen = open;
}
