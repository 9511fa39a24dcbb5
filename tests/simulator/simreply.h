#pragma once
// One answer of a simulated far end to one command.

#include <string>

namespace qzvsim {

struct SimReply
{
    enum Kind {
        Text,   // answer text: echo + text + prompt on a line, one datagram on UDP
        Error,  // the far end's error: a BEL before the text
        Binary, // a raw frame after the echo (serial); the bytes as the datagram (UDP)
        None,   // no answer at all
    };
    Kind kind = Text;
    std::string text;
    // UDP to a terminal: "Executing" first, then "ReturnCode: " and the text.
    bool executing = false;

    static SimReply ok(std::string text = {}) { return {Text, std::move(text), false}; }
    static SimReply error(std::string text = {}) { return {Error, std::move(text), false}; }
    static SimReply binary(std::string bytes) { return {Binary, std::move(bytes), false}; }
    static SimReply none() { return {None, {}, false}; }
};

} // namespace qzvsim
