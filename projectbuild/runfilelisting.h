#pragma once
// The listing of a run file: every record decoded into readable lines of the messages window.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Output of the listing: value 0 for a line, 1 for an error text.
using RunListingOutput = std::function<void(int value, const std::string &text)>;

// Lists the records of a run file image. A record that does not fit in the image ends the listing
// with the read error; lines already written stay. True when the end record was reached.
bool ListRunFileImage(const std::vector<std::uint8_t> &image, const RunListingOutput &output);

// Lists the open project's Project.RUN (the command's entry): heading, path, records.
void ListProjectRunFile();
// The same with another output (tests).
void ListProjectRunFile(const RunListingOutput &output);
