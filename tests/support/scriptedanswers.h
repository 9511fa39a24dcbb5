#pragma once
// A message-box handler for tests: each text (and its type) is recorded, the answers come from a
// script, front first, and OK (1) when it has run out.

#include "ui/uimessagebox.h"

#include <deque>
#include <string>
#include <vector>

namespace testsupport {

inline UiMessageBoxHandler RecordAndAnswer(std::vector<std::string> &messages, std::deque<int> &answers,
                                           std::vector<UINT> *types = nullptr)
{
    return [&messages, &answers, types](const std::string &text, UINT type, UINT) {
        messages.push_back(text);
        if (types)
            types->push_back(type);
        if (answers.empty())
            return 1;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    };
}

} // namespace testsupport
