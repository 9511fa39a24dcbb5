/*
 * Fills the placeholders of string-table messages in one pass, so text that comes from an argument
 * is not scanned for placeholders again.
 */
#include "terminal/model/messagetext.h"

#include "platform/stringtable.h"

std::string FillMessageText(const std::string &format, std::initializer_list<std::string> args)
{
    std::string out;
    auto arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '%' && i + 1 < format.size()) {
            char next = format[i + 1];
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (next == 'd' || next == 'u' || next == 's') {
                // With the arguments used up, the placeholder is dropped; surplus arguments are
                // ignored. "%d of %d" with only "3" gives "3 of ".
                if (arg != args.end())
                    out += *arg++;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::string LoadMessageText(unsigned id, std::initializer_list<std::string> args)
{
    return FillMessageText(plat::LoadString(id), args);
}

std::string LoadTextOr(unsigned id, const char *fallback)
{
    std::string t = plat::LoadString(id);
    return t.empty() ? fallback : t;
}
