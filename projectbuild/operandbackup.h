#pragma once
// Backup of a controller's flag words, registers, timer presets and counter presets into the
// operand image file, and restore from it: the command sequence without its dialog. Replies come
// in through onReply; commands go out through the sender the caller hands in.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The one layout of all operands of a controller; the file is exactly this image.
constexpr std::size_t kOperandImageSize = 27298;
// Values per read command and items per write command.
constexpr int kOperandsPerCommand = 16;
// Sends of one request before the run gives up.
constexpr int kOperandSendLimit = 5;

struct OperandGroupInfo
{
    const char *name;      // in commands: "MW", "R", "TV", "ZV"
    std::size_t offset;    // of index 0 in the image
    std::size_t stride;    // bytes per index; the value is the first two, little-endian
    int maxIndex;          // highest index the dialog accepts
};

// Groups 1 flag words, 2 registers, 3 timer presets, 4 counter presets.
constexpr int kOperandGroupCount = 4;
const OperandGroupInfo &OperandGroupAt(int group);

struct OperandGroupRange
{
    bool selected = true;
    int first = 0;
    int last = 0;
};

// The values of a read reply: after its first character a decimal number, then each number after
// the next "="; at most max of them. A place without a number ends the list.
std::vector<long> ParseOperandValues(std::string_view reply, int max);

// The write command for values of one group: "M" and up to 16 items "MW10=5", joined by ",".
std::string MakeOperandWriteCommand(const char *name, int first, const std::vector<std::uint16_t> &values);

class OperandBackupRun
{
public:
    enum class State { Idle, Running, Done, GaveUp };
    // send returns false when the command could not go out (no reply will follow).
    using Sender = std::function<bool(const std::string &command)>;

    OperandBackupRun(bool restore, Sender send);

    bool isRestore() const { return m_restore; }
    // group 1 to 4.
    void setRange(int group, const OperandGroupRange &range);
    const OperandGroupRange &range(int group) const { return m_ranges[std::size_t(group - 1)]; }

    // Restore: reads the image; false (image cleared) unless the file gives exactly the image size.
    bool loadImage(const std::string &path);
    // Backup: writes the whole image, replacing the file.
    bool saveImage(const std::string &path) const;
    std::vector<std::uint8_t> &image() { return m_image; }
    const std::vector<std::uint8_t> &image() const { return m_image; }
    std::uint16_t value(int group, int index) const;

    // Sum over the selected groups of their index counts.
    int progressTotal() const;
    int progress() const { return m_progress; }

    // Begins at the first selected group; a backup clears the image first.
    void start();
    // kind: 0 reply, 1 error, 2 time-out (anything else counts as a failed request).
    void onReply(int kind, const std::string &text);

    State state() const { return m_state; }
    bool running() const { return m_state == State::Running; }
    int group() const { return m_group; }
    int index() const { return m_index; }

private:
    void nextGroup();
    void send();
    std::size_t place(int group, int index) const;

    bool m_restore;
    Sender m_send;
    OperandGroupRange m_ranges[kOperandGroupCount];
    std::vector<std::uint8_t> m_image;
    State m_state = State::Idle;
    int m_group = 0;
    int m_index = 0;
    int m_last = 0;
    int m_sends = 0;
    int m_progress = 0;
    // Indexes the outstanding write command covers.
    int m_covered = 0;
};
