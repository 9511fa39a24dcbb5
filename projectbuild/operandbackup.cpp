/*
 * Runs the command sequence of a backup or restore as a state machine that advances by one reply
 * at a time. start enters the first selected group, send issues one command for the indexes from
 * m_index on, and onReply books what the reply covered and calls send for the rest. Once m_index
 * has passed m_last, nextGroup moves to the following group, until the run ends as Done, or as
 * GaveUp after too many failed sends in a row. A restore needs loadImage before start; a backup
 * leaves its result in the image for saveImage.
 */
#include "projectbuild/operandbackup.h"

#include "platform/safesave.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstdlib>

namespace {

// value and onReply index the image without a bounds check, so the last value of a group has to
// end inside kOperandImageSize. The highest place in use is TV255 at 23202 + 10 * 255 = 25752,
// below 27298.
constexpr OperandGroupInfo kGroups[kOperandGroupCount] = {
    {"MW", 0x400, 2, 9999},
    {"R", 0x5220, 2, 255},
    {"TV", 0x5AA2, 10, 255},
    {"ZV", 0x5422, 6, 255},
};

} // namespace

const OperandGroupInfo &OperandGroupAt(int group)
{
    // A number outside 1 to 4 gets the nearest group: 0 gives MW and 9 gives ZV.
    return kGroups[std::clamp(group, 1, kOperandGroupCount) - 1];
}

std::vector<long> ParseOperandValues(std::string_view reply, int max)
{
    std::vector<long> values;
    // Starting at 1 passes over the first character whatever it is. "X10=20=30" gives 10, 20 and
    // 30; with max 2 the list ends after 20.
    std::size_t at = 1;
    while (int(values.size()) < max && at < reply.size()) {
        std::size_t p = at;
        while (p < reply.size() && (reply[p] == ' ' || reply[p] == '\t' || reply[p] == '\r' || reply[p] == '\n'))
            ++p;
        bool negative = false;
        if (p < reply.size() && (reply[p] == '-' || reply[p] == '+'))
            negative = reply[p++] == '-';
        if (p >= reply.size() || reply[p] < '0' || reply[p] > '9')
            break;
        long value = 0;
        // The cap is applied after each digit, so a long run of digits stays at 0x7FFFFFFF instead
        // of growing until it overflows.
        for (; p < reply.size() && reply[p] >= '0' && reply[p] <= '9'; ++p)
            value = std::min(value * 10 + (reply[p] - '0'), 0x7FFFFFFFL);
        values.push_back(negative ? -value : value);
        const std::size_t next = reply.find('=', p);
        if (next == std::string_view::npos)
            break;
        at = next + 1;
    }
    return values;
}

// For "MW", first 10 and the values 5 and 6 the result is "MMW10=5,MW11=6". An empty list gives a
// bare "M".
std::string MakeOperandWriteCommand(const char *name, int first, const std::vector<std::uint16_t> &values)
{
    std::string command = "M";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            command += ',';
        command += name + std::to_string(first + int(i)) + "=" + std::to_string(values[i]);
    }
    return command;
}

OperandBackupRun::OperandBackupRun(bool restore, Sender send)
    : m_restore(restore)
    , m_send(std::move(send))
    , m_image(kOperandImageSize, 0)
{
    for (int g = 1; g <= kOperandGroupCount; ++g)
        m_ranges[g - 1] = {true, 0, OperandGroupAt(g).maxIndex};
}

void OperandBackupRun::setRange(int group, const OperandGroupRange &range)
{
    if (group < 1 || group > kOperandGroupCount)
        return;
    const int top = OperandGroupAt(group).maxIndex;
    // A first index above the last is kept as it is. Such a range counts 0 in progressTotal, and
    // send passes straight on to the next group.
    m_ranges[group - 1] = {range.selected, std::clamp(range.first, 0, top), std::clamp(range.last, 0, top)};
}

bool OperandBackupRun::loadImage(const std::string &path)
{
    std::fill(m_image.begin(), m_image.end(), 0);
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() != qint64(kOperandImageSize))
        return false;
    const QByteArray bytes = file.readAll();
    // A read that fails halfway comes back short. The copy waits for this check, so the image then
    // stays cleared instead of half filled.
    if (bytes.size() != qsizetype(kOperandImageSize))
        return false;
    std::copy(bytes.begin(), bytes.end(), m_image.begin());
    return true;
}

bool OperandBackupRun::saveImage(const std::string &path) const
{
    // A failed write leaves the earlier file whole.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(reinterpret_cast<const char *>(m_image.data()), qint64(m_image.size())) != qint64(m_image.size()))
        return false;
    return plat::CommitSaveFile(file);
}

std::size_t OperandBackupRun::place(int group, int index) const
{
    const OperandGroupInfo &info = OperandGroupAt(group);
    return info.offset + info.stride * std::size_t(index);
}

std::uint16_t OperandBackupRun::value(int group, int index) const
{
    const std::size_t at = place(group, index);
    return std::uint16_t(m_image[at] | (m_image[at + 1] << 8));
}

int OperandBackupRun::progressTotal() const
{
    int total = 0;
    for (const OperandGroupRange &r : m_ranges)
        if (r.selected)
            total += std::max(0, r.last - r.first + 1);
    return total;
}

void OperandBackupRun::start()
{
    if (!m_restore)
        std::fill(m_image.begin(), m_image.end(), 0);
    m_state = State::Running;
    m_progress = 0;
    m_group = 0;
    nextGroup();
}

// m_group starts at 0, so the first call looks at group 1. send and nextGroup call each other, but
// m_group rises with every step, which bounds the depth by the number of groups.
void OperandBackupRun::nextGroup()
{
    while (m_state == State::Running) {
        ++m_group;
        m_sends = 0;
        if (m_group > kOperandGroupCount) {
            m_state = State::Done;
            return;
        }
        const OperandGroupRange &r = m_ranges[m_group - 1];
        if (r.selected) {
            m_index = r.first;
            m_last = r.last;
            send();
            return;
        }
    }
}

void OperandBackupRun::send()
{
    while (m_state == State::Running) {
        // Five sends may go out for one request; the sixth attempt ends the run. The count goes
        // back to 0 with a new group or a reply that brought something.
        if (++m_sends > kOperandSendLimit) {
            m_state = State::GaveUp;
            return;
        }
        if (m_index > m_last) {
            nextGroup();
            return;
        }
        const OperandGroupInfo &info = OperandGroupAt(m_group);
        std::string command;
        if (m_restore) {
            std::vector<std::uint16_t> values;
            // A restore of 0 to 20 sends 0 to 15 and then 16 to 20. m_covered keeps 16 and then 5,
            // because the reply to a write is not parsed for a count.
            for (int i = m_index; i <= m_last && int(values.size()) < kOperandsPerCommand; ++i)
                values.push_back(value(m_group, i));
            m_covered = int(values.size());
            command = MakeOperandWriteCommand(info.name, m_index, values);
        } else {
            command = "D" + std::string(info.name) + std::to_string(m_index) + "-";
        }
        // A command that cannot go out gets no reply: it counts as a failed request.
        if (m_send(command))
            return;
    }
}

void OperandBackupRun::onReply(int kind, const std::string &text)
{
    if (m_state != State::Running)
        return;
    if (kind != 0) {
        send();
        return;
    }
    int handled = 0;
    if (m_restore) {
        handled = m_covered;
    } else {
        // At index 16 of a range ending at 20 only 5 values are taken, so surplus values in a
        // reply do not overwrite operands outside the chosen range.
        const int room = std::min(kOperandsPerCommand, m_last - m_index + 1);
        for (long v : ParseOperandValues(text, room)) {
            // Only the low 16 bits are kept, low byte first as value reads them: -1 is stored as
            // FF FF and reads back as 65535.
            const std::size_t at = place(m_group, m_index + handled);
            m_image[at] = std::uint8_t(v & 0xFF);
            m_image[at + 1] = std::uint8_t((v >> 8) & 0xFF);
            ++handled;
        }
    }
    // A reply without a single value would ask for the same index for ever: it counts as failed.
    if (handled == 0) {
        send();
        return;
    }
    m_sends = 0;
    m_progress += handled;
    m_index += handled;
    send();
}
