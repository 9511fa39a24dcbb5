/*
 * Supplies one shared services object whose messageBox callback shows messages; without a
 * callback, the answer is OK.
 */
#include "terminal/config/qzvdocservices.h"

CQZVDocServices &CQZVDocServices::instance()
{
    static CQZVDocServices services;
    return services;
}

int CQZVDocServices::showMessage(const std::string &text, unsigned type) const
{
    if (!messageBox)
        return QZVMsg::IdOk;
    return messageBox(text, type);
}
