/*
 * Answers the ASCII commands of a terminal from a model held in memory. The constructor registers
 * one handler, dispatch, which takes the lock, hands commands with an "=" to write (apart from PW=
 * and BT2=), answers the terminal-wide reads and leaves the rest to moduleRead. Those two helpers
 * use m_terminal without locking, so they must be called under dispatch's lock. loadConfiguration
 * builds a complete new terminal first and swaps it in under the same lock. A BT2= job takes two
 * steps: the command stores the result text, and BR2 fetches it afterwards.
 */
#include "tests/simulator/qzvmodelterminal.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qzvsim {

namespace {

// Replies stay within one atom of the access library.
constexpr std::size_t kReplyRoom = 200;

// The lowest bits set, for cutting a value to a channel's width: mask(12) is 4095 and mask(0) is
// 0. Width 64 has its own case because shifting a 64-bit number by 64 is undefined; -1 has all
// bits set.
std::int64_t mask(int bits)
{
    return bits >= 64 ? -1 : (std::int64_t(1) << bits) - 1;
}

// A channel value as the terminal prints it: one number up to 16 bits, else 16-bit words.
std::string words(std::int64_t value, int bits)
{
    // Unsigned, so a negative value prints as its bit pattern: -1 at 16 bits gives "65535". The
    // low word comes first, which makes 0x12345678 at 32 bits "22136,4660". Widths from 33 bits on
    // print four words.
    const std::uint64_t v = std::uint64_t(value);
    char text[64];
    if (bits <= 16)
        std::snprintf(text, sizeof text, "%u", unsigned(v & 0xFFFF));
    else if (bits <= 32)
        std::snprintf(text, sizeof text, "%u,%u", unsigned(v & 0xFFFF), unsigned((v >> 16) & 0xFFFF));
    else
        std::snprintf(text, sizeof text, "%u,%u,%u,%u", unsigned(v & 0xFFFF), unsigned((v >> 16) & 0xFFFF),
                      unsigned((v >> 32) & 0xFFFF), unsigned((v >> 48) & 0xFFFF));
    return text;
}

// "n" or "w0,w1[,w2,w3]" after a write's "="; false for "d" (released) or nothing.
bool parseValue(const std::string &text, int bits, std::int64_t &value)
{
    // The caller's value stays untouched on this path, so a caller that wants 0 for a released
    // channel must see to it itself.
    if (text.empty() || text[0] == 'd')
        return false;
    std::vector<std::int64_t> numbers;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        numbers.push_back(std::strtoll(part.c_str(), nullptr, 10));
    // A single number is cut to the channel's width, not to 16 bits, so "70000" is kept whole on a
    // 32-bit channel.
    if (numbers.size() == 1) {
        value = numbers[0] & mask(bits);
        return true;
    }
    // Several numbers are 16-bit words, low word first: "1,2" gives 1 + 2 * 65536 = 131073. Words
    // after the fourth are ignored, since they would be shifted out of the 64 bits.
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < numbers.size() && i < 4; ++i)
        v |= (std::uint64_t(numbers[i]) & 0xFFFF) << (16 * i);
    value = std::int64_t(v) & mask(bits);
    return true;
}

std::string upper(std::string s)
{
    // The cast matters for bytes above 127: where char is signed they are negative, and toupper is
    // undefined for such values.
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Reads hex numbers separated by white space. Reading stops at the first part that isn't hex and
// keeps what came before; a number wider than a byte keeps its low 8 bits, so "1FF" becomes FF.
// Empty text gives an empty list.
std::vector<std::uint8_t> hexBytes(const std::string &text)
{
    std::vector<std::uint8_t> out;
    std::stringstream in(text);
    unsigned v;
    while (in >> std::hex >> v)
        out.push_back(std::uint8_t(v));
    return out;
}

// Empty fields in the middle are kept, because callers use the index as the channel or line
// number: "a,,b" gives three fields. A separator at the very end adds none, and empty text gives
// no fields at all.
std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, sep))
        out.push_back(part);
    return out;
}

// Exact match of a sscanf pattern: every field read and nothing left over.
template<typename... Args>
bool scan(const std::string &command, const char *format, int fields, Args *...args)
{
    // The added %n stores how far the text was read and isn't counted in n. It stays -1 if
    // matching stops early. "DM3.1" against "DM%d" reads one field but ends at 3 of 5 characters,
    // so it fails and is left for a longer pattern. A failed match may already have written some
    // of the args, so use them only after success.
    int end = -1;
    std::string f = std::string(format) + "%n";
    const int n = std::sscanf(command.c_str(), f.c_str(), args..., &end);
    return n == fields && end == int(command.size());
}

SimReply number(long long v)
{
    return SimReply::ok("=" + std::to_string(v));
}

bool isBusNode(int code)
{
    // Used at load to choose which modules get dil1 and dil2, and by "dsw" to find the module to
    // report. It takes the low byte of the configured code, not the whole code.
    return code >= 202 && code <= 245;
}

// An accepted write or job start: the prompt alone, or "=" and the value when so set.
SimReply writtenReply(const QzvSimTerminal &t, const std::string &now)
{
    return t.writeRepliesValue ? SimReply::ok("=" + now) : SimReply::ok();
}

} // namespace

QzvModelTerminal::QzvModelTerminal()
{
    // With one handler for everything, the order of the tests in dispatch, write and moduleRead
    // decides what a command means.
    addCommand("", [this](const std::string &command) { return dispatch(command); });
}

QzvSimTerminal QzvModelTerminal::terminal() const
{
    // The lock covers the copy, so the caller gets one consistent state even while commands are
    // being answered. Changes to the copy don't reach the terminal.
    std::lock_guard lock(m_mutex);
    return m_terminal;
}

// Collects the keys of one section, finds how many positions there are, builds the modules from
// them and then swaps the result in. Only a file that can't be opened returns false, and the
// terminal in use stays as it was. A file without the section succeeds with no modules. A
// successful load replaces the whole state, including write access, password and trace entries, so
// settings made by hand belong after it.
bool QzvModelTerminal::loadConfiguration(const std::string &path, std::string *error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    std::map<std::string, std::string> keys;
    std::string line, section;
    while (std::getline(file, line)) {
        // The file is opened in binary and getline stops at the line feed, so the carriage return
        // of a CRLF file would otherwise end up in the last value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // For "[YKVX_IO]" the bracket is at 8, and 7 characters from position 1 are the name.
            // Upper case makes section names match in any case.
            section = upper(line.substr(1, line.find(']') - 1));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (section != "YKVX_IO" || eq == std::string::npos)
            continue;
        const std::string key = upper(line.substr(0, eq));
        // The first of two equal keys wins. Keys are stored in upper case and without trimming, so
        // get must be asked in upper case.
        if (!keys.count(key))
            keys[key] = line.substr(eq + 1);
    }
    auto get = [&keys](const std::string &key) {
        auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    };

    // A terminal numbers its positions without gaps, and a base plate's sub-slots are positions of
    // their own whether a module sits in them or not. So every slot up to the last module is a
    // position; an empty one (a plate's empty sub-slot) is reported as a position that holds no
    // module the catalogue knows: code 0, no channels, no parameters.
    auto parses = [&get](int slot) {
        // The seven numbers are required, the quoted comment after them is not. A line with fewer
        // numbers counts as an empty slot.
        const std::string io = get("IO_" + std::to_string(slot));
        int values[7];
        return !io.empty()
               && std::sscanf(io.c_str(), "%d,%d,%d,%d,%d,%d,%d", &values[0], &values[1], &values[2], &values[3],
                              &values[4], &values[5], &values[6])
                      == 7;
    };
    // The loop runs through to the last slot and doesn't stop at a gap: with lines for 0, 1 and 3
    // there are 4 positions, and slot 2 becomes an empty one.
    int positions = 0;
    for (int slot = 0; slot < 48; ++slot)
        if (parses(slot))
            positions = slot + 1;

    QzvSimTerminal t;
    for (int slot = 0; slot < positions; ++slot) {
        if (!parses(slot)) {
            QzvSimModule empty;
            empty.moduleText = "empty";
            empty.paramBytes = 0;
            t.modules.push_back(std::move(empty));
            continue;
        }
        const std::string io = get("IO_" + std::to_string(slot));
        int code, inCount, inBits, outCount, outBits, iw, ow;
        char comment[64] = {};
        // The result needs no check because parses has accepted this line already. Without a
        // quoted comment, or with an empty one, comment keeps its zeros and the name becomes
        // "Module" and the slot number. Longer comments are cut at 63 characters.
        std::sscanf(io.c_str(), "%d,%d,%d,%d,%d,%d,%d,\"%63[^\"]", &code, &inCount, &inBits, &outCount, &outBits, &iw,
                    &ow, comment);
        QzvSimModule m;
        // The configured code packs two numbers: 720 is 2 * 256 + 208, so typeCode is 208 and
        // subcode 2.
        m.typeCode = code & 0xFF;
        m.subcode = code >> 8;
        m.moduleText = comment[0] ? comment : "Module " + std::to_string(slot);
        m.iwStart = iw;
        m.owStart = ow;
        // A negative count turns into 0 here; cast directly to size_t it would ask for a huge
        // vector. The channels must exist before the start values and the IDLE_ and FAIL_ tables
        // are filled in.
        m.inputs.resize(std::size_t(std::max(0, inCount)));
        m.outputs.resize(std::size_t(std::max(0, outCount)));
        // Equal to slot, since empty slots were pushed as modules too. Commands address modules by
        // this index.
        const int index = int(t.modules.size());
        for (std::size_t i = 0; i < m.inputs.size(); ++i) {
            m.inputs[i].bits = inBits;
            // Fixed start values that depend on module and channel: input 1 of module 2 gets 2 * 7
            // + 3 + 1 = 18, and on a 4-bit channel the mask leaves 2.
            m.inputs[i].value = (index * 7 + std::int64_t(i) * 3 + 1) & mask(inBits);
        }
        for (std::size_t i = 0; i < m.outputs.size(); ++i) {
            m.outputs[i].bits = outBits;
            m.outputs[i].value = (index * 5 + std::int64_t(i)) & mask(outBits);
        }
        // The wider direction decides the size code: 12-bit inputs with 1-bit outputs give 2, and
        // a module without any bits gives 1.
        const int bits = std::max(inBits, outBits);
        m.sizeCode = bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 32 ? 4 : 8;
        const std::vector<std::uint8_t> params = hexBytes(get("PARAM_" + std::to_string(slot)));
        // Extra bytes are dropped, and a shorter list leaves the remaining bytes at their initial
        // values.
        std::copy_n(params.begin(), std::min<std::size_t>(params.size(), 64), m.params.begin());
        const std::string sizeKey = get("SIMPARAMBYTES_" + std::to_string(slot));
        // This is the limit that write checks parameter bits against. The clamp to 64 keeps those
        // writes inside params; without the key the limit is 8 bytes.
        m.paramBytes = sizeKey.empty() ? 8 : std::clamp(std::atoi(sizeKey.c_str()), 0, 64);
        std::string custom = get("CUSTOMPARAM_" + std::to_string(slot));
        // EXTPARAM_ is used only if CUSTOMPARAM_ is missing or empty; the two are not merged.
        if (custom.empty())
            custom = get("EXTPARAM_" + std::to_string(slot));
        const std::vector<std::uint8_t> customBytes = hexBytes(custom);
        // The 128 bytes are two blocks of 64, which the BT2 jobs address as block 0 and 1.
        std::copy_n(customBytes.begin(), std::min<std::size_t>(customBytes.size(), 128), m.custom.begin());
        const std::vector<std::string> kvr = split(get("KVR_" + std::to_string(slot)), ',');
        // A blank or zero entry leaves its line with zeros throughout. Otherwise the other fields
        // are made up from the position: a third entry "1A3" gets ident 0x1A3, order 0x5002 and
        // serial 102.
        for (std::size_t i = 0; i < kvr.size() && i < 16; ++i) {
            m.kvr[i].ident = int(std::strtol(kvr[i].c_str(), nullptr, 16));
            m.kvr[i].inBytes = m.kvr[i].ident ? 2 : 0;
            m.kvr[i].outBytes = m.kvr[i].ident ? 1 : 0;
            m.kvr[i].order = m.kvr[i].ident ? 0x5000 + unsigned(i) : 0;
            m.kvr[i].serial = m.kvr[i].ident ? 100 + unsigned(i) : 0;
        }
        // Reads one item per output, in order: "5,x,,7" sets outputs 0 and 3 to 5 and 7 and marks
        // 1 and 2 as having no value. Outputs past the end of the list are left alone, and items
        // past the last output are ignored.
        auto table = [&](const std::string &key, bool idle) {
            const std::vector<std::string> items = split(get(key + std::to_string(slot)), ',');
            for (std::size_t i = 0; i < items.size() && i < m.outputs.size(); ++i) {
                const bool valid = !items[i].empty() && items[i] != "x";
                (idle ? m.outputs[i].idleValid : m.outputs[i].failSafeValid) = valid;
                (idle ? m.outputs[i].idleValue : m.outputs[i].failSafeValue) =
                    valid ? std::strtoll(items[i].c_str(), nullptr, 10) : 0;
            }
        };
        table("IDLE_", true);
        table("FAIL_", false);
        int rev = 0;
        unsigned serial = 0;
        // Both numbers must be there; a line with the revision alone changes neither field.
        if (std::sscanf(get("REV_" + std::to_string(slot)).c_str(), "%d,%u", &rev, &serial) == 2) {
            m.revision = rev;
            m.serial = serial;
        }
        if (isBusNode(m.typeCode)) {
            m.dil1 = 10 + unsigned(index);
            m.dil2 = 3;
        }
        t.modules.push_back(std::move(m));
    }
    const std::vector<std::uint8_t> sys = hexBytes(get("SYS_DATA"));
    std::copy_n(sys.begin(), std::min<std::size_t>(sys.size(), 8), t.systemParams.begin());
    const std::vector<std::uint8_t> trace = hexBytes(get("TRACE_PARAMS"));
    // With fewer than five bytes none of the trace settings are taken over. Of the first byte only
    // the low two bits count, which keeps the mode in 0 to 3.
    if (trace.size() >= 5) {
        t.traceMode = trace[0] & 3;
        t.traceTrigger = trace[1];
        t.traceDefinitions = {trace[2], trace[3], trace[4]};
    }
    // Byte 2 stores both modes in two bits each, but a terminal has only modes 0 to 2 and never
    // reports another: a stored 3 (a catalogue default may carry one) leaves it at mode 0.
    auto mode = [](int bits) { return bits <= 2 ? bits : 0; };
    // A byte of 0x21 gives fail-safe mode 1 from bits 0 and 1, and idle mode 2 from bits 4 and 5.
    // With 0x31 the idle bits hold 3, so idle mode becomes 0.
    t.failSafeMode = mode(t.systemParams[2] & 3);
    t.idleMode = mode((t.systemParams[2] >> 4) & 3);
    // Taken only now, so commands go on being answered from the old terminal while the file is
    // read, and none of them sees a half-built one.
    std::lock_guard lock(m_mutex);
    m_terminal = std::move(t);
    return true;
}

// Tests the command against one form after another, and the first match answers. The lock is held
// to the end, also across write and moduleRead, so each command works on one consistent state.
SimReply QzvModelTerminal::dispatch(const std::string &command)
{
    std::lock_guard lock(m_mutex);
    QzvSimTerminal &t = m_terminal;
    const int count = int(t.modules.size());
    // Null for a slot outside the list, so each use must test it. The pointer leads into t.modules
    // and is good only while the lock is held.
    auto module = [&](int slot) -> QzvSimModule * { return slot >= 0 && slot < count ? &t.modules[std::size_t(slot)] : nullptr; };

    // PW= and BT2= stay here because write refuses everything but BS without write access: a
    // password must be accepted before that access exists, and read jobs need none. The rfind
    // calls with position 0 test for a prefix.
    if (command.find('=') != std::string::npos && command.rfind("PW=", 0) != 0 && command.rfind("BT2=", 0) != 0)
        return write(command);

    int a = 0, b = 0;
    if (command == "BS")
        return number(t.writeAccess ? 1 : 0);
    if (command == "DL")
        return SimReply::ok("=" + t.menu);
    // 1 while the factory password is still set. In that state "BS=1" works without a password.
    if (command == "PW")
        return number(t.password == t.factoryPassword ? 1 : 0);
    if (command.rfind("PW=", 0) == 0) {
        const std::vector<std::string> fields = split(command.substr(3), ',');
        // One field checks the password and three change it. A right one is remembered for a later
        // "BS=1"; a wrong one answers 0 but doesn't take back an earlier success.
        if (fields.size() == 1) {
            const bool ok = fields[0] == t.password;
            if (ok)
                t.passwordGiven = true;
            return number(ok ? 1 : 0);
        }
        // A change has the form old,new,new, where the new password is 1 to 4 digits and given
        // twice. If any part is wrong the old one stays.
        const bool digits = fields.size() == 3 && !fields[1].empty() && fields[1].size() <= 4
                            && std::all_of(fields[1].begin(), fields[1].end(), ::isdigit);
        if (!digits || fields[0] != t.password || fields[1] != fields[2])
            return SimReply::error("password");
        t.password = fields[1];
        t.passwordGiven = true;
        return writtenReply(t, "1");
    }
    if (command.rfind("BT2=", 0) == 0) {
        // The branches below check the job and put its whole answer into m_pendingJob. The reply
        // to BT2= itself only says that the job was accepted.
        char job[3] = {};
        unsigned x = 0;
        char value[32] = {};
        if (scan(command, "BT2=%d,GC%X", 2, &a, &x)) {
            const QzvSimModule *m = module(a);
            if (!m || x > 15)
                return SimReply::error();
            const QzvSimKvrLine &l = m->kvr[x];
            char text[96];
            std::snprintf(text, sizeof text, "=0,2,%X:%X,%X,%X,%X", x, 0u, unsigned(l.inBytes | (l.outBytes << 4)),
                          unsigned(l.ident | (l.serial << 12)), l.order);
            m_pendingJob = text;
        } else if (scan(command, "BT2=%d,GO%d,%X", 3, &a, &b, &x)) {
            const QzvSimModule *m = module(a);
            if (!m || b < 0 || b > 1 || x < 1 || x > 12)
                return SimReply::error();
            // Word x counts from 1 within block b, so block 1, word 3 starts at byte 64 + 8 = 72.
            // memcpy is used because the array holds bytes and need not be aligned for a 32-bit
            // read. The write job further down uses the same offset.
            std::uint32_t v = 0;
            std::memcpy(&v, m->custom.data() + 64 * b + 4 * (x - 1), 4);
            char text[64];
            std::snprintf(text, sizeof text, "=0,1,%X:%X", x, v);
            m_pendingJob = text;
        } else if (std::sscanf(command.c_str(), "BT2=%d,S%2[OB]%d,%X=%31s", &a, job, &b, &x, value) == 5
                   && std::string(job) == "O") {
            // "BT2=2,SO1,3=1F" stores 0x1F as word 3 of block 1 in module 2. Write access is
            // tested here since this path doesn't go through write.
            QzvSimModule *m = module(a);
            if (!t.writeAccess || t.refuseWrites || !m || b < 0 || b > 1 || x < 1 || x > 12)
                return SimReply::error("refused");
            const std::uint32_t v = std::uint32_t(std::strtoul(value, nullptr, 16));
            std::memcpy(m->custom.data() + 64 * b + 4 * (x - 1), &v, 4);
            char text[32];
            std::snprintf(text, sizeof text, "=0,1,%X:", x);
            m_pendingJob = text;
        } else if (scan(command, "BT2=%d,SB", 1, &a)) {
            // Accepted under the same conditions as a write, but it changes nothing in the
            // modules.
            if (!t.writeAccess || t.refuseWrites || !module(a))
                return SimReply::error("refused");
            m_pendingJob = "=0";
        } else {
            return SimReply::error();
        }
        // Reached only by an accepted job; a refused one has returned above and leaves the earlier
        // job and its count in place. With busyPolls at 2, BR2 answers "=128" twice and then gives
        // the result.
        m_pendingBusy = t.busyPolls;
        return writtenReply(t, "1");
    }
    if (command == "BR2") {
        if (m_pendingJob.empty())
            return SimReply::error();
        if (m_pendingBusy > 0) {
            --m_pendingBusy;
            return SimReply::ok("=128");
        }
        // The text isn't cleared, so the result can be fetched again until another job replaces
        // it.
        return SimReply::ok(m_pendingJob);
    }
    if (command == "dsw") {
        // The first matching module answers; without one the command is an error. DF below differs
        // in that it answers with zeros when it finds no module.
        for (const QzvSimModule &m : t.modules)
            if (isBusNode(m.typeCode))
                return SimReply::ok("=" + std::to_string(m.dil1) + "=" + std::to_string(m.dil2));
        return SimReply::error();
    }
    if (command == "DF" || command == "+DF") {
        for (const QzvSimModule &m : t.modules)
            if (m.typeCode == 208)
                return SimReply::ok("=" + std::to_string(m.ykvErrors[0]) + "," + std::to_string(m.ykvErrors[1]) + ","
                                    + std::to_string(m.ykvErrors[2]));
        return SimReply::ok("=0,0,0");
    }
    if (command == "DS") {
        std::string out;
        for (std::uint8_t v : t.systemDiagnosis)
            out += "=" + std::to_string(v);
        return SimReply::ok(out);
    }
    if (command.rfind("DO", 0) == 0) {
        // One command may ask for several addresses, as in "DO4400;DO4401", and gets one "=value"
        // for each in the same order. A single address without a value turns the whole reply into
        // an error.
        std::string out;
        for (const std::string &part : split(command, ';')) {
            int address;
            if (!scan(part, "DO%d", 1, &address))
                return SimReply::error();
            // -1 means that nothing lies at the address, which also happens when the address
            // belongs to a module that doesn't exist.
            int value = -1;
            if (address >= 0 && address < 16)
                value = t.systemInfo[std::size_t(address)];
            else if (address >= 4400 && address < 4408)
                value = t.systemParams[std::size_t(address - 4400)];
            else if (address >= 784 && address < 784 + 4 * 48) {
                // Four addresses per module, high byte first: 792 is the top byte of module 2's
                // serial number and 795 its lowest.
                if (const QzvSimModule *m = module((address - 784) / 4))
                    value = int((m->serial >> (8 * (3 - (address - 784) % 4))) & 0xFF);
            } else if (address < 784 && address % 16 == 13) {
                // Below 784 each module has 16 addresses, with the revision at 29 + 16 * slot and
                // the parameter size at 31 + 16 * slot. For module 2 these are 61 and 63. Slot 47
                // ends at 783, right before the serial numbers.
                if (const QzvSimModule *m = module((address - 29) / 16))
                    value = m->revision;
            } else if (address < 784 && address % 16 == 15) {
                if (const QzvSimModule *m = module((address - 31) / 16))
                    value = m->paramBytes;
            }
            if (value < 0)
                return SimReply::error();
            out += "=" + std::to_string(value);
        }
        return SimReply::ok(out);
    }
    // Items of a module carry a channel number, the terminal's own items don't, so the reply has
    // five or four numbers.
    auto itemReply = [](const QzvSimParamItem &i, bool withChannel) {
        char text[96];
        if (withChannel)
            std::snprintf(text, sizeof text, "=%d,%d,%d,%d,%d", i.number, i.channel, i.byte, i.bit, i.width);
        else
            std::snprintf(text, sizeof text, "=%d,%d,%d,%d", i.number, i.byte, i.bit, i.width);
        return SimReply::ok(text);
    };
    if (command == "PC")
        return number(long(t.configInfoItems.size()));
    if (command == "PS")
        return number(long(t.systemParamItems.size()));
    // Items count from 1, unlike modules and channels, so "PC0" is an error.
    if (scan(command, "PC%d", 1, &a))
        return a >= 1 && a <= int(t.configInfoItems.size()) ? itemReply(t.configInfoItems[std::size_t(a - 1)], false)
                                                             : SimReply::error();
    if (scan(command, "PS%d", 1, &a))
        return a >= 1 && a <= int(t.systemParamItems.size()) ? itemReply(t.systemParamItems[std::size_t(a - 1)], false)
                                                              : SimReply::error();
    // Reads one whole parameter byte. All 64 can be read, also those past paramBytes, which write
    // refuses to change.
    if (scan(command, "PI%d.%d.0.8", 2, &a, &b)) {
        const QzvSimModule *m = module(a);
        return m && b >= 0 && b < 64 ? number(m->params[std::size_t(b)]) : SimReply::error();
    }
    // PI and PJ share their forms and differ only in the list: "PI2" gives the number of items of
    // module 2, and "PI2.1" its first item.
    for (const char *kind : {"PI", "PJ"}) {
        const bool readOnly = kind[1] == 'J';
        if (scan(command, (std::string(kind) + "%d").c_str(), 1, &a)) {
            const QzvSimModule *m = module(a);
            return m ? number(long((readOnly ? m->readOnlyItems : m->paramItems).size())) : SimReply::error();
        }
        if (scan(command, (std::string(kind) + "%d.%d").c_str(), 2, &a, &b)) {
            const QzvSimModule *m = module(a);
            const auto *items = m ? (readOnly ? &m->readOnlyItems : &m->paramItems) : nullptr;
            return items && b >= 1 && b <= int(items->size()) ? itemReply((*items)[std::size_t(b - 1)], true)
                                                               : SimReply::error();
        }
    }
    if (command == "PG2.6")
        return number(t.systemStart);
    if (command == "FE")
        return number(t.forceMode);
    if (command == "FI")
        return number(t.idleMode);
    if (command == "FS")
        return number(t.failSafeMode);
    if (command == "TM")
        return number(t.traceMode);
    if (command == "TT")
        return number(t.traceTrigger);
    if (command == "TD")
        return SimReply::ok("=" + std::to_string(t.traceDefinitions[0]) + "=" + std::to_string(t.traceDefinitions[1]) + "="
                            + std::to_string(t.traceDefinitions[2]));
    if (command == "TS")
        return number(t.traceStatus);
    if (command == "TE")
        return number(long(t.traceEntries.size()));
    if (command == "T") {
        char text[64];
        std::snprintf(text, sizeof text, "=%d, %d, %d, %d, %d", t.time[0], t.time[1], t.time[2], t.time[3], t.time[4]);
        return SimReply::ok(text);
    }
    if (scan(command, "T%d", 1, &a)) {
        if (a < 0 || a >= int(t.traceEntries.size()))
            return SimReply::error();
        const auto &e = t.traceEntries[std::size_t(a)];
        char text[128];
        std::snprintf(text, sizeof text, "=%d, %d, %d, %d, %d, %d, %d, %d, %d, %d", e[0], e[1], e[2], e[3], e[4], e[5],
                      e[6], e[7], e[8], e[9]);
        return SimReply::ok(text);
    }
    if (scan(command, "QF%d", 1, &a)) {
        auto it = t.errorTexts.find(a);
        return it == t.errorTexts.end() ? SimReply::error() : SimReply::ok("=" + it->second);
    }
    if (scan(command, "QP%d", 1, &a)) {
        auto it = t.paramDescriptions.find(a);
        if (it == t.paramDescriptions.end())
            return SimReply::error();
        // Rounded up to blocks of 40 bytes: 41 bytes make 2 blocks, and an empty description makes
        // none.
        const std::size_t blocks = (it->second.second.size() + 39) / 40;
        return SimReply::ok("=" + it->second.first + "," + std::to_string(blocks));
    }
    if (scan(command, "QP%d.%d", 2, &a, &b)) {
        auto it = t.paramDescriptions.find(a);
        // Blocks count from 0. Of 41 bytes, block 1 holds the last one and block 2 is an error.
        if (it == t.paramDescriptions.end() || b < 0 || std::size_t(b) * 40 >= it->second.second.size())
            return SimReply::error();
        std::string out = "=";
        // out already holds the "=", so a size above 1 means that a number came before and a comma
        // is due.
        for (std::size_t i = std::size_t(b) * 40; i < it->second.second.size() && i < std::size_t(b + 1) * 40; ++i)
            out += (out.size() > 1 ? "," : "") + std::to_string(it->second.second[i]);
        return SimReply::ok(out);
    }
    // Writes without a value.
    const bool clearAll = command == "FEC" || command == "FIC" || command == "FSC";
    const bool clearOne = scan(command, "FEC%d", 1, &a) || scan(command, "FIC%d", 1, &a) || scan(command, "FSC%d", 1, &a);
    const bool reset = scan(command, "QCR%d.%d", 2, &a, &b);
    if (clearAll || clearOne || reset || command == "TC") {
        // These commands change the terminal but have no "=", so they never reach the check in
        // write and need the same one here.
        if (!t.writeAccess || t.refuseWrites)
            return SimReply::error("write access");
        if (command == "TC") {
            // An emptied memory is no longer full; a stopped trace stays stopped.
            t.traceEntries.clear();
            t.traceStatus &= ~1;
            return writtenReply(t, "0");
        }
        if (reset) {
            QzvSimModule *m = module(a);
            if (!m || b < 0 || b >= int(m->counters.size()))
                return SimReply::error();
            m->counters[std::size_t(b)] = 0;
            return writtenReply(t, "0");
        }
        // The second letter tells FEC, FIC and FSC apart. Without a number the loop covers all
        // modules, with one only that module; a number that fits no module changes nothing and is
        // acknowledged as well.
        const char what = command[1];
        for (int i = 0; i < count; ++i) {
            if (clearOne && i != a)
                continue;
            QzvSimModule &m = t.modules[std::size_t(i)];
            for (auto *side : {&m.inputs, &m.outputs})
                for (QzvSimChannel &ch : *side) {
                    // Only the flags and the mask are reset. The stored values stay behind, but
                    // reads look at the flags first and answer "d" or "x".
                    if (what == 'E') {
                        ch.forced = false;
                        ch.forceMask = 0;
                    } else if (what == 'I') {
                        ch.idleValid = false;
                    } else {
                        ch.failSafeValid = false;
                    }
                }
        }
        return writtenReply(t, "0");
    }
    return moduleRead(command);
}

// Answers the reads that name a module, and whatever nobody knows. dispatch calls it last and
// holds the lock. Many tests assign m while checking it, so m is valid only inside the branch that
// has just looked it up.
SimReply QzvModelTerminal::moduleRead(const std::string &command)
{
    QzvSimTerminal &t = m_terminal;
    const int count = int(t.modules.size());
    auto module = [&](int slot) -> QzvSimModule * { return slot >= 0 && slot < count ? &t.modules[std::size_t(slot)] : nullptr; };
    int a = 0, b = 0, c = 0;
    QzvSimModule *m = nullptr;

    if (command == "DM")
        return number(count);
    if (scan(command, "DME%d", 1, &a) || scan(command, "DMA%d", 1, &a)) {
        if (!(m = module(a)))
            return SimReply::error();
        // The first channel's width stands for its side, as the loader gives all channels of one
        // side the same width. Eight 1-bit inputs answer "=8, 1, 1"; a side without channels
        // reports width 0.
        const auto &side = command[2] == 'E' ? m->inputs : m->outputs;
        const int bits = side.empty() ? 0 : side[0].bits;
        return SimReply::ok("=" + std::to_string(side.size()) + ", " + std::to_string(bits) + ", "
                            + std::to_string(m->sizeCode));
    }
    if (scan(command, "DM%d", 1, &a)) {
        if (!(m = module(a)))
            return SimReply::error();
        return SimReply::ok("=" + std::to_string(m->typeCode) + "," + std::to_string(m->subcode) + "," + m->typeText + ","
                            + m->moduleText);
    }
    if (scan(command, "DS%d", 1, &a)) {
        if (!(m = module(a)))
            return SimReply::error();
        std::string out;
        for (int v : m->diag)
            out += "=" + std::to_string(v);
        return SimReply::ok(out);
    }
    // Lists "from channel n on", as many as fit into one reply.
    auto list = [](std::size_t from, std::size_t size, const std::function<std::string(std::size_t)> &item) {
        // Adds whole items until the next would pass the limit and never cuts one. With "=65535"
        // for each channel, 33 items make 198 characters and the 34th is left out, so the client
        // asks again from there. Starting at or past the end gives an error, not an empty reply.
        std::string out;
        for (std::size_t i = from; i < size; ++i) {
            std::string segment = "=" + item(i);
            if (!out.empty() && out.size() + segment.size() > kReplyRoom)
                break;
            out += segment;
        }
        return out.empty() ? SimReply::error() : SimReply::ok(out);
    };
    if (scan(command, "DS%d.%d-", 2, &a, &b)) {
        if (!(m = module(a)) || b < 0)
            return SimReply::error();
        // Inputs and outputs share one numbering, inputs first: with 4 inputs, channel 5 is output
        // 1.
        const std::size_t ni = m->inputs.size();
        return list(std::size_t(b), ni + m->outputs.size(), [m, ni](std::size_t i) {
            return std::to_string(i < ni ? m->inputs[i].diag : m->outputs[i - ni].diag);
        });
    }
    for (const char *kind : {"DA", "DE"}) {
        if (scan(command, (std::string(kind) + "%d.%d-").c_str(), 2, &a, &b)) {
            if (!(m = module(a)) || b < 0)
                return SimReply::error();
            // A is the output side and E the input side. These are the channels' own values; a
            // forced value is kept apart in forceValue and doesn't show here.
            const auto &side = kind[1] == 'A' ? m->outputs : m->inputs;
            return list(std::size_t(b), side.size(), [&side](std::size_t i) { return words(side[i].value, side[i].bits); });
        }
    }
    for (const char *kind : {"FA", "FE"}) {
        const bool output = kind[1] == 'A';
        if (scan(command, (std::string(kind) + "%d.%d-").c_str(), 2, &a, &b)) {
            if (!(m = module(a)) || b < 0)
                return SimReply::error();
            const auto &side = output ? m->outputs : m->inputs;
            // Shows channels forced as a whole. One with only some bits forced appears as "d"
            // here, and its bits are read with the three-number form below.
            return list(std::size_t(b), side.size(), [&side](std::size_t i) {
                return side[i].forced ? words(side[i].forceValue, side[i].bits) : std::string("d");
            });
        }
        if (scan(command, (std::string(kind) + "%d.%d.%d").c_str(), 3, &a, &b, &c)) {
            if (!(m = module(a)) || b < 0 || c < 0 || c > 31)
                return SimReply::error();
            const auto &side = output ? m->outputs : m->inputs;
            if (std::size_t(b) >= side.size())
                return SimReply::error();
            const QzvSimChannel &ch = side[std::size_t(b)];
            // One item per bit from c up to 31: with mask 5 and value 1, reading from bit 0 starts
            // "=1=d=0=d". At two characters each, the 32 items always fit into one reply.
            return list(std::size_t(c), 32, [&ch](std::size_t bit) {
                if (!((ch.forceMask >> bit) & 1))
                    return std::string("d");
                return std::string((ch.forceValue >> bit) & 1 ? "1" : "0");
            });
        }
    }
    for (const char *kind : {"FI", "FS"}) {
        const bool idle = kind[1] == 'I';
        if (scan(command, (std::string(kind) + "%d.%d-").c_str(), 2, &a, &b)) {
            if (!(m = module(a)) || b < 0)
                return SimReply::error();
            // Only outputs have idle and fail-safe values. "x" marks a channel without one, which
            // keeps it apart from a stored 0.
            return list(std::size_t(b), m->outputs.size(), [m, idle](std::size_t i) {
                const QzvSimChannel &ch = m->outputs[i];
                if (!(idle ? ch.idleValid : ch.failSafeValid))
                    return std::string("x");
                return words(idle ? ch.idleValue : ch.failSafeValue, ch.bits);
            });
        }
    }
    if (scan(command, "QH%d", 1, &a)) {
        if (!t.answersChannelInfo)
            return SimReply::none();
        if (!(m = module(a)))
            return SimReply::error();
        // The number of blocks of 40, rounded up, which the two-number form below then serves one
        // by one from block 0 on.
        return number(long((m->channelInfo.size() + 39) / 40));
    }
    if (scan(command, "QH%d.%d", 2, &a, &b)) {
        if (!t.answersChannelInfo || !(m = module(a)) || b < 0 || std::size_t(b) * 40 >= m->channelInfo.size())
            return SimReply::error();
        std::string out = "=";
        for (std::size_t i = std::size_t(b) * 40; i < m->channelInfo.size() && i < std::size_t(b + 1) * 40; ++i)
            out += (out.size() > 1 ? "," : "") + std::to_string(m->channelInfo[i]);
        return SimReply::ok(out);
    }
    if (scan(command, "QC%d", 1, &a)) {
        if (!t.answersCounters)
            return SimReply::none();
        return (m = module(a)) ? number(long(m->counters.size())) : SimReply::error();
    }
    if (scan(command, "QC%d.%d", 2, &a, &b)) {
        if (!(m = module(a)) || b < 0 || b >= int(m->counters.size()))
            return SimReply::error();
        // A counter goes out as two 16-bit words, low word first: 70000 is "=4464,1".
        const std::uint32_t v = std::uint32_t(m->counters[std::size_t(b)]);
        return SimReply::ok("=" + std::to_string(v & 0xFFFF) + "," + std::to_string(v >> 16));
    }
    if (scan(command, "QM%d", 1, &a)) {
        if (!t.answersMapping)
            return SimReply::error();
        return (m = module(a)) ? SimReply::ok("=" + std::to_string(m->iwStart) + "," + std::to_string(m->owStart))
                               : SimReply::error();
    }
    return SimReply::error("unknown command");
}

// Handles the commands that carry a value, called by dispatch with the lock held. The text before
// the first "=" selects the target and the rest is the value, so a later "=" belongs to the value.
SimReply QzvModelTerminal::write(const std::string &command)
{
    QzvSimTerminal &t = m_terminal;
    const int count = int(t.modules.size());
    auto module = [&](int slot) -> QzvSimModule * { return slot >= 0 && slot < count ? &t.modules[std::size_t(slot)] : nullptr; };
    const std::size_t eq = command.find('=');
    const std::string head = command.substr(0, eq);
    const std::string value = command.substr(eq + 1);
    int a = 0, b = 0, c = 0, d = 0;
    // Holds the first number of the value, or 0 if there is none. Forms with several numbers or
    // with "d" look at value itself.
    int v = std::atoi(value.c_str());
    auto written = [&t](const std::string &now) { return writtenReply(t, now); };
    auto writtenNumber = [&t](long long now) { return writtenReply(t, std::to_string(now)); };

    // Has to come before the access check below, because this command is what grants write access.
    // Giving it up always works; getting it needs the factory password still in place or a right
    // PW= before.
    if (head == "BS") {
        if (value == "0") {
            t.writeAccess = false;
            return writtenNumber(0);
        }
        if (value == "1" && (t.password == t.factoryPassword || t.passwordGiven)) {
            t.writeAccess = true;
            return writtenNumber(1);
        }
        return SimReply::error("refused");
    }
    // Guards everything below. refuseWrites makes these writes fail even when access was granted.
    if (!t.writeAccess || t.refuseWrites)
        return SimReply::error("write access");

    // The range is part of the condition, so "FE=2" isn't caught here, matches nothing further
    // down either and ends as an unknown command. The same goes for the next four.
    if (head == "FE" && v >= 0 && v <= 1)
        return writtenNumber(t.forceMode = v);
    if (head == "FI" && v >= 0 && v <= 2)
        return writtenNumber(t.idleMode = v);
    if (head == "FS" && v >= 0 && v <= 2)
        return writtenNumber(t.failSafeMode = v);
    if (head == "TM" && v >= 0 && v <= 3)
        return writtenNumber(t.traceMode = v);
    if (head == "TT" && v >= 0 && v <= 255)
        return writtenNumber(t.traceTrigger = v);
    if (head == "TD") {
        int x, y, z;
        // All three numbers are read before anything is stored, so a short list changes nothing.
        // Each is cut to its low byte, while the reply repeats the text as it was sent.
        if (std::sscanf(value.c_str(), "%d,%d,%d", &x, &y, &z) != 3)
            return SimReply::error();
        t.traceDefinitions = {x & 0xFF, y & 0xFF, z & 0xFF};
        return written(value);
    }
    if (head == "PG2.6") {
        // 1 says a restart is pending; writing 0 and then 1 restarts the system, which clears it.
        if (v == 1 && t.systemStart == 0) {
            // The flag stays 0 here and only the restart is counted. Writing 1 while it is already
            // 1 falls through and leaves the restart pending.
            ++t.systemRestarts;
            return writtenNumber(1);
        }
        t.systemStart = v ? 1 : 0;
        return writtenNumber(t.systemStart);
    }
    if (scan(head, "PS%d.0.8", 1, &a)) {
        if (a < 0 || a > 7 || v < 0 || v > 255)
            return SimReply::error();
        // Only the stored byte changes. The idle and fail-safe modes, taken from byte 2 at load,
        // keep their values.
        t.systemParams[std::size_t(a)] = std::uint8_t(v);
        t.systemStart = 1;
        return writtenNumber(v);
    }
    if (scan(head, "PI%d.%d.%d.%d", 4, &a, &b, &c, &d)) {
        QzvSimModule *m = module(a);
        // b is the byte, c the first bit in it and d the number of bits. With 8 parameter bytes,
        // "7.4.4" ends at bit 64 and is accepted, while "7.4.5" would end at 65 and is refused.
        // This check keeps the loop below inside params.
        if (!m || b < 0 || c < 0 || c > 7 || d < 1 || b * 8 + c + d > m->paramBytes * 8)
            return SimReply::error("range");
        // The value as a little-endian stream of 16-bit words, written bit by bit from b.c on.
        std::vector<std::uint8_t> stream;
        for (const std::string &n : split(value, ',')) {
            const unsigned w = unsigned(std::strtoul(n.c_str(), nullptr, 10));
            stream.push_back(std::uint8_t(w));
            stream.push_back(std::uint8_t(w >> 8));
        }
        // The value must supply at least d bits: 24 bits need two words, and one word is refused
        // before any bit is changed. An empty value supplies none and fails too.
        if (int(stream.size()) * 8 < d && !(stream.size() == 2 && d <= 16))
            return SimReply::error("short");
        for (int i = 0; i < d && std::size_t(i / 8) < stream.size(); ++i) {
            const int bit = b * 8 + c + i;
            std::uint8_t &byte = m->params[std::size_t(bit / 8)];
            const bool set = (stream[std::size_t(i / 8)] >> (i % 8)) & 1;
            byte = std::uint8_t(set ? byte | (1 << (bit % 8)) : byte & ~(1 << (bit % 8)));
        }
        t.systemStart = 1;
        return written(value);
    }
    for (const char *kind : {"FA", "FE"}) {
        const bool output = kind[1] == 'A';
        if (scan(head, (std::string(kind) + "%d.%d.%d.%d").c_str(), 4, &a, &b, &c, &d)) {
            QzvSimModule *m = module(a);
            auto *side = m ? (output ? &m->outputs : &m->inputs) : nullptr;
            // The run must end within 32 bits, because the mask is handled bit by bit as a 32-bit
            // number and a larger shift would be undefined.
            if (!side || b < 0 || std::size_t(b) >= side->size() || c < 0 || d < 1 || c + d > 32)
                return SimReply::error();
            QzvSimChannel &ch = (*side)[std::size_t(b)];
            for (int i = 0; i < d; ++i) {
                const std::uint32_t bit = 1u << (c + i);
                if (value == "d") {
                    ch.forceMask &= ~bit;
                } else {
                    ch.forceMask |= bit;
                    const bool set = (std::strtoul(value.c_str(), nullptr, 10) >> i) & 1;
                    ch.forceValue = set ? (ch.forceValue | bit) : (ch.forceValue & ~std::int64_t(bit));
                }
            }
            return written(value);
        }
        if (scan(head, (std::string(kind) + "%d.%d").c_str(), 2, &a, &b)) {
            QzvSimModule *m = module(a);
            auto *side = m ? (output ? &m->outputs : &m->inputs) : nullptr;
            if (!side || b < 0 || std::size_t(b) >= side->size())
                return SimReply::error();
            QzvSimChannel &ch = (*side)[std::size_t(b)];
            // A number forces the whole channel; "d" or an empty value releases it and leaves the
            // old forceValue in place, which reads then ignore.
            ch.forced = parseValue(value, ch.bits, ch.forceValue);
            // Releasing the whole channel also releases the bits forced one run at a time.
            if (!ch.forced)
                ch.forceMask = 0;
            return written(value);
        }
    }
    for (const char *kind : {"FI", "FS"}) {
        const bool idle = kind[1] == 'I';
        if (scan(head, (std::string(kind) + "%d.%d").c_str(), 2, &a, &b)) {
            QzvSimModule *m = module(a);
            if (!m || b < 0 || std::size_t(b) >= m->outputs.size())
                return SimReply::error();
            QzvSimChannel &ch = m->outputs[std::size_t(b)];
            // parseValue doesn't write to this when the value is released, so it needs a start
            // value. A released channel is stored as 0 and not valid, and reads back as "x".
            std::int64_t number = 0;
            const bool valid = parseValue(value, ch.bits, number);
            (idle ? ch.idleValid : ch.failSafeValid) = valid;
            (idle ? ch.idleValue : ch.failSafeValue) = valid ? number : 0;
            return written(value);
        }
    }
    // Also the answer to a known command whose value was outside the range tested above.
    return SimReply::error("unknown command");
}

} // namespace qzvsim
