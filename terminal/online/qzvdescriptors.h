#pragma once
// Decoders of the byte blocks in which a terminal describes parameters ("QP%d.%d") and channels
// ("QH%d.%d"). What they find goes into the catalogue supplement. Every length and offset in a
// block comes from the terminal and is checked against the bytes actually received.

#include <cstddef>
#include <cstdint>

struct ChannelEntry;
struct ModuleRecord;
struct ParamItem;

// One parameter (or structure) descriptor of size bytes. Returns the bytes it occupies (L + 2),
// or -1 when it does not fit.
int ParseParamDescriptor(const std::uint8_t *bytes, std::size_t size, ParamItem *item);
// A channel's descriptor (after its text) of length bytes.
void ParseChannelDescriptor(const std::uint8_t *bytes, std::size_t length, ChannelEntry *entry);
// The channel-information buffer of the module in slot; received = bytes that arrived.
void DecodeChannelInformation(const std::uint8_t *buffer, std::size_t received, ModuleRecord *rec, int slot);
