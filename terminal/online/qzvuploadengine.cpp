/*
 * Reads a terminal's settings, modules and trace by running a table of numbered states. A state's
 * enter function decides whether it is due; its reply handler stores the answer and returns the
 * next state's number. The path runs from the terminal-wide values at 6040 through the module loop
 * of 6002 to 6048, then the trace from 6021 and the texts from 6037 on. The request mask and the
 * module index choose what is asked. Cursors such as m_position and m_channel are shared between
 * states, so a state that hands over must leave them ready for the next. The end is reported by
 * one posted message.
 */
#include "terminal/online/qzvuploadengine.h"

#include "terminal/online/qzvcommandport.h"
#include "terminal/online/qzvdescriptors.h"
#include "terminal/online/qzvreplyscan.h"
#include "terminal/online/qzvterminalpassword.h"
#include "terminal/online/traceentry.h"

#include "appservices/registeredmessages.h"
#include "platform/messages.h"
#include "terminal/model/twochannelmodule.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"

#include <cstdio>
#include <cstring>

// States name only the parts they use; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace QZVReply;

namespace {

// Capability bits of the port. A state tests its bit before it asks and clears it when the
// question stays without a usable answer, so the modules after this one skip the question instead
// of running into the same tries again.
constexpr int kCapChannelInfo = 1;
constexpr int kCapCounters = 2;
constexpr int kCapMapping = 4;
// Also the stride of the block buffer: block 2 is stored from byte 80 on, even if an earlier block
// came in shorter.
constexpr int kBlockBytes = 40;
constexpr int kUploadPollLimit = 21;
// Inputs and outputs are checked against this separately, so a module may have up to 256 channels
// in its table.
constexpr int kMaxChannelsPerSide = 128;
constexpr int kMaxCounters = 64;

// A catalogue command format ("...%d...") filled with the slot without handing the catalogue's
// text to printf: the first integer conversion takes the slot, "%%" is a percent sign and every
// other "%" stays as it is.
std::string FormatWithSlot(const std::string &format, int slot)
{
    std::string out;
    bool used = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        // The pair is tested before the digits are scanned and both characters are consumed here,
        // so the second percent sign can't open a conversion of its own: "5%%d" gives "5%d".
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // j runs over the digits of a width and stops at the conversion letter. For "%03d" it
        // starts on the 0 and ends on the d.
        std::size_t j = i + 1;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9')
            ++j;
        // Once the slot has been used, a further "%d" fails this test and is copied as plain text,
        // as is a conversion such as "%s" or a lone percent sign at the end.
        if (!used && j < format.size() && (format[j] == 'd' || format[j] == 'i' || format[j] == 'u')) {
            // Slot 7 in "%03d" has width 3 and a leading zero and becomes "007"; in "%3d" it is
            // padded with two blanks instead. Without digits the width is 0 and the number stands
            // as it is.
            int width = j > i + 1 ? std::atoi(format.substr(i + 1, j - i - 1).c_str()) : 0;
            bool zero = j > i + 1 && format[i + 1] == '0';
            std::string number = std::to_string(slot);
            // Caps the padding, so that a large width in the catalogue text can't blow up the
            // command. A number longer than its width is not cut.
            if (width > 16)
                width = 16;
            while (int(number.size()) < width)
                number.insert(number.begin(), zero ? '0' : ' ');
            out += number;
            used = true;
            // Leaves i on the conversion letter; the loop's own increment then steps past it.
            i = j;
            continue;
        }
        // Copies just the percent sign. The characters behind it, digits included, follow in the
        // next rounds of the loop, which keeps the original text intact.
        out += '%';
    }
    return out;
}

// "=%d,%d,%d,%d" (or with a channel "=%d,%d,%d,%d,%d") into a parameter item that must lie in an
// image of imageSize bytes.
enum class ItemReply { Malformed, Outside, Good };
// The item is written for Good alone. Callers answer Malformed by asking again and Outside by
// leaving the item out, because a well-formed reply would come back the same.
ItemReply ParseItemReply(const std::string &reply, bool withChannel, int imageSize, ParamItem &item)
{
    std::int64_t v[5];
    const int n = withChannel ? 5 : 4;
    if (reply.empty() || reply[0] != '=' || ReadNumberList(reply, n, v) != n)
        return ItemReply::Malformed;
    // k lets both forms share the code behind it. With a channel, "=7,2,4,0,8" is item 7 of
    // channel 2 at byte 4, bit 0, 8 bits wide; without one, "=7,4,0,8" gives the same place and
    // channel -1.
    int k = 0;
    const int number = int(v[k++]);
    const int channel = withChannel ? int(v[k++]) : -1;
    const std::int64_t byte = v[k], bit = v[k + 1], width = v[k + 2];
    // The ranges are tested on the 64-bit values first, and the casts to int come last in the
    // condition. Cast earlier, a huge number could wrap into a value that looks valid.
    if (byte < 0 || byte >= imageSize || bit < 0 || bit > 7 || width < 1 || width > 64
        || !ParamItemFitsImage(int(byte), int(bit), int(width), imageSize))
        return ItemReply::Outside;
    item.number = number;
    item.channel = channel;
    item.byteOffset = int(byte);
    item.bitOffset = int(bit);
    item.bitWidth = int(width);
    return ItemReply::Good;
}

// Both ends of the range belong to it. The answer decides whether state 6055 asks a module for its
// switch settings.
bool IsBusNode(int typeCode)
{
    return typeCode >= 202 && typeCode <= 245;
}

} // namespace

UINT GetUploadCompleteMsg()
{
    return GetQZVUploadWindowMsgComplete();
}

UINT GetUploadProgressMsg()
{
    return GetQZVUploadWindowMsgProgress();
}

// Deleting a null pointer does nothing, so empty places in the trace array can be passed in as
// they are.
void FreeTraceEntry(TraceEntry *entry)
{
    delete entry;
}

CQZVUploadEngine::CQZVUploadEngine() : CQZVModuleSequencer(320, QZVOp::All)
{
    GetUploadCompleteMsg();
    GetUploadProgressMsg();
    // The states capture this, and some of them references to members, so they are bound to this
    // object's address. They are defined once here and serve for each job the engine runs.
    DefineTerminalStates();
    DefineModuleStates();
    DefineTraceStates();
}

CQZVUploadEngine::~CQZVUploadEngine()
{
    // For an engine that goes away in the middle of a job. After a finished job this is a further
    // call, since OnDone and OnFailed release as well.
    ReleaseBusy();
}

void CQZVUploadEngine::FreeResults()
{
    FreeModules();
    FreeTraceEntries();
    FreeParamSets();
}

void CQZVUploadEngine::FreeModules()
{
    // Taken by reference, so that the place in the array itself is cleared and a later call
    // doesn't meet the freed record again.
    for (ModuleRecord *&rec : m_modules) {
        FreeModule(rec);
        rec = nullptr;
    }
}

void CQZVUploadEngine::FreeParamSets()
{
    // The count goes in with the array and is reset together with it. The item states compare
    // their position with the count, so a count left over would make them ask for items that have
    // no array.
    FreeParamItemArray(m_systemParamSets, m_systemParamSetCount);
    m_systemParamSets = nullptr;
    m_systemParamSetCount = 0;
    FreeParamItemArray(m_configInfoSets, m_configInfoSetCount);
    m_configInfoSets = nullptr;
    m_configInfoSetCount = 0;
}

void CQZVUploadEngine::FreeTraceEntries()
{
    for (TraceEntry *&entry : m_traceEntries) {
        FreeTraceEntry(entry);
        entry = nullptr;
    }
}

void CQZVUploadEngine::SkipItem(int &count)
{
    // An item outside the image is left out; the array keeps the ones that fit, in order.
    AddLog(QZVFormat("Parameter set %d outside the image: left out.", m_position + m_skippedItems + 1));
    // Raised after the log line, which needs the old value to name the item just read. With 5
    // items announced and 2 stored, an item 3 that doesn't fit leaves position 2, one skipped and
    // a count of 4. The next command then asks for 2 + 1 + 1 = 4, and the loop ends once 4 items
    // are stored.
    ++m_skippedItems;
    --count;
}

int CQZVUploadEngine::Start(HWND notifyWindow)
{
    m_notifyWindow = notifyWindow;
    // A reply window that was set beforehand is kept; otherwise the window that gets the end
    // message receives the replies too.
    if (!m_replyWindow)
        m_replyWindow = notifyWindow;
    // The flag, the outcome and the state are reset before the first step. A job whose mask asks
    // for nothing can run through to Complete within that step, and a flag left from the last job
    // would swallow its message. Outcome 0 stands for a job that hasn't ended.
    m_completePosted = false;
    m_outcome = 0;
    m_state = kStateStart;
    Step(InEnter);
    return 1;
}

int CQZVUploadEngine::NextSlot()
{
    // Moves on whether the module was read to its end or skipped after an error, so the progress
    // counts both. The way back leads through 6002, where the enter function decides if another
    // slot is due.
    ++m_slot;
    --m_remaining;
    // Keeps the division away from zero. With 8 modules found and 5 left, the bar shows 3 * 100 /
    // 8 = 37 percent.
    if (m_modulesFound > 0)
        SetProgressValue((m_modulesFound - m_remaining) * 100 / m_modulesFound);
    return 6002;
}

void CQZVUploadEngine::Complete(WPARAM wParam, LPARAM lParam)
{
    // One end message per job: a second call changes nothing until Start clears the flag.
    if (m_completePosted)
        return;
    m_completePosted = true;
    // Posted, not sent, so the window handles the end after the step that caused it has returned.
    // Without a window the job ends silently and Outcome tells the result.
    if (m_notifyWindow)
        plat::PostMessage(m_notifyWindow, GetUploadCompleteMsg(), wParam, lParam);
}

void CQZVUploadEngine::OnStart()
{
    SetStatus({});
    SetProgressValue(0);
    m_modulesFound = 0;
    // An index above 47 stands for the whole terminal, 0 to 47 for that one slot, and a negative
    // one for no module at all.
    if (m_moduleIndex > 47) {
        FreeModules();
    } else if (m_moduleIndex >= 0) {
        m_modulesFound = 1;
        // Clears the pointer without freeing the record, which belongs to the caller. It must be
        // gone from the array before the job runs, because both a new module record and a failure
        // free what they find in this place.
        m_modules[m_moduleIndex] = nullptr;
    }
    // Paired with the ReleaseBusy in OnDone and OnFailed.
    AddBusy();
    m_state = 6040;
    // Runs the enter function of 6040, which passes on to the next state if its value isn't
    // wanted. Each state in the chain does the same, so a job takes just the questions its mask
    // selects.
    Step(InEnter);
}

void CQZVUploadEngine::OnFailed(int)
{
    m_modulesFound = 0;
    // Every record left in the array was made by this job (Start cleared the caller's), so a
    // failed job frees them all instead of leaving them to nobody.
    if (m_moduleIndex >= 0)
        FreeModules();
    // Half-filled lists go as well, so a failed job doesn't leave a partial trace or parameter set
    // that could be taken for a result.
    FreeTraceEntries();
    FreeParamSets();
    m_blockBuffer.clear();
    m_outcome = -1;
    ReleaseBusy();
    // The high word carries the failure. The upload dialog shifts wParam right by 16 and takes
    // zero for success, which is what OnDone posts.
    Complete(0x10000, 0);
}

void CQZVUploadEngine::OnDone(int)
{
    // Set before the message is posted, so a receiver that asks the engine finds the outcome in
    // place. The results stay in the engine for the caller to take.
    m_outcome = 1;
    ReleaseBusy();
    Complete(0, kStateDone);
}

// Terminal-wide values before the modules.
void CQZVUploadEngine::DefineTerminalStates()
{
    // Makes the reply handler for a state that reads one number up to max. The target is held by
    // reference and written long after this function has returned, so it must be a member. A reply
    // that doesn't fit leaves it unchanged and is asked for again.
    auto range = [this](int max, int &into, int next) {
        return [this, max, &into, next](const std::string &r) {
            int v;
            if (!FirstNumberInRange(r, max, v))
                return kResend;
            into = v;
            return next;
        };
    };
    // Without the mask bit the job goes to 6035 and so passes over the password question as well.
    Define(6040, {.enter = [this] { return Mask(QZVOp::WriteAccess) ? kRun : 6035; },
                  .status = Text("Modify-Access abfragen"),
                  .command = Text("BS"),
                  .reply = [this](const std::string &r) {
                      std::int64_t v;
                      if (!NumberAfterEquals(r, v))
                          return kResend;
                      // Just the number 1 counts as permission; a different number is a valid
                      // answer that means no.
                      m_writeAllowed = v == 1;
                      return 6041;
                  }});
    // Sends the default password as a probe. If the terminal answers 1, that password fits and no
    // other one is taken to be set; another number marks the terminal as having its own.
    Define(6041, {.enter = [this] { return Mask(QZVOp::WriteAccess) ? kRun : 6035; },
                  .status = Text("Passwort abfragen"),
                  .command = [] { return "PW=" + QZVDefaultTerminalPassword(); },
                  .reply = [this](const std::string &r) {
                      std::int64_t v;
                      if (!NumberAfterEquals(r, v))
                          return kResend;
                      m_passwordSet = v != 1;
                      return 6035;
                  }});
    Define(6035, {.enter = [this] { return Mask(QZVOp::UpMenuSet) ? kRun : 6011; },
                  .status = Text("Men\xFC-Set abfragen"),
                  .command = Text("DL"),
                  .reply = [this](const std::string &r) {
                      std::size_t pos = r.find('=');
                      if (pos == std::string::npos)
                          return kResend;
                      // Looks at the letter behind the equals sign and behind each comma.
                      // "=D,M,FO" sets the flags for D, M and FO. The second letter tells FO from
                      // F and ID from I, so it has to be read before a flag is chosen.
                      while (pos != std::string::npos) {
                          ++pos;
                          // Places behind the end read as 0, so an empty list or a trailing comma
                          // sets no flag.
                          char a = pos < r.size() ? r[pos] : 0;
                          char b = pos + 1 < r.size() ? r[pos + 1] : 0;
                          if (a == 'D')
                              m_menuD = 1;
                          else if (a == 'M')
                              m_menuM = 1;
                          else if (a == 'F')
                              (b == 'O' ? m_menuFO : m_menuF) = 1;
                          else if (a == 'I')
                              (b == 'D' ? m_menuID : m_menuI) = 1;
                          else if (a == 'P')
                              m_menuP = 1;
                          pos = r.find(',', pos);
                      }
                      return 6011;
                  }});
    Define(6011, {.enter = [this] { return Mask(QZVOp::UpSystemDiagnosis) ? kRun : 6033; },
                  .status = Text("System-Diagnose abfragen"),
                  .command = Text("DS"),
                  .reply = [this](const std::string &r) {
                      int v[8];
                      // Read into a local array first: a reply with too few numbers is asked for
                      // again without having changed part of the stored diagnosis.
                      if (!ReadIntroducedNumbers(r, 8, 255, v))
                          return kResend;
                      for (int i = 0; i < 8; ++i)
                          m_systemDiagnosis[i] = std::uint8_t(v[i]);
                      return 6033;
                  }});

    // Parameter-set lists of the terminal: count, then one item per command.
    auto countState = [this](ParamItem *&array, int &count, int next) {
        // Makes the handler for a list's count. It prepares what the item state needs: an array of
        // the announced size, position 0 and no skipped items.
        return [this, &array, &count, next](const std::string &r) {
            int v;
            if (!FirstNumberInRange(r, 31, v))
                return kResend;
            // Must come before the new count is stored, since the old array is freed with its old
            // count.
            FreeParamItemArray(array, count);
            count = v;
            // The parentheses zero the items. A count of 0 leaves a null array, and the item state
            // then moves on at once, as position 0 is not below 0.
            array = v ? new ParamItem[std::size_t(v)]() : nullptr;
            m_position = 0;
            m_skippedItems = 0;
            return next;
        };
    };
    // Makes the handler for one item of such a list. It returns its own state number, and the
    // enter function there compares position and count to see if another item is due.
    auto itemState = [this](ParamItem *&array, int &count, int flag, int imageSize, int self) {
        return [this, &array, &count, flag, imageSize, self](const std::string &r) {
            if (m_position >= count || !array)
                return self;
            // Parsed into a local item, so the array is touched only when the values have passed
            // the checks.
            ParamItem item;
            const ItemReply parsed = ParseItemReply(r, false, imageSize, item);
            if (parsed == ItemReply::Malformed)
                return kResend;
            if (parsed == ItemReply::Outside) {
                SkipItem(count);
                return self;
            }
            ParamItem &dst = array[m_position];
            dst.number = item.number;
            // Sets of the terminal belong to no channel.
            dst.channel = -1;
            dst.byteOffset = item.byteOffset;
            dst.bitOffset = item.bitOffset;
            dst.bitWidth = item.bitWidth;
            dst.readOnly = flag;
            ++m_position;
            return self;
        };
    };

    // The config-info sets describe the bytes of m_systemInfo and are checked against its size;
    // the parameter sets from 6031 on are checked against m_systemParams. If the sets are skipped,
    // the position is zeroed here because 6012 uses it as its byte index.
    Define(6033, {.enter = [this] {
                      if (Mask(QZVOp::UpConfigInfo))
                          return kRun;
                      m_position = 0;
                      return 6012;
                  },
                  .status = Text("System-Konfig-Info-Anzahl abfragen"),
                  .command = Text("PC"),
                  .reply = countState(m_configInfoSets, m_configInfoSetCount, 6034)});
    // Comes back here after each item until the position reaches the count. The count may shrink
    // on the way, as SkipItem takes left-out items off it.
    Define(6034, {.enter = [this] {
                      if (m_position < m_configInfoSetCount)
                          return kRun;
                      m_position = 0;
                      return 6012;
                  },
                  .status = [this] { return QZVFormat("System-Konfig-Info-Set (No. %d) abfragen", m_position); },
                  .command = [this] { return QZVFormat("PC%d", m_position + m_skippedItems + 1); },
                  .reply = itemState(m_configInfoSets, m_configInfoSetCount, 1, int(sizeof m_systemInfo), 6034)});
    // One command for each of the 16 bytes, from "DO0" to "DO15". The position is 16 when the loop
    // ends, which is why 6031 has to reset it.
    Define(6012, {.enter = [this] { return Mask(QZVOp::UpSystemInfo) && m_position < 16 ? kRun : 6031; },
                  .status = [this] { return QZVFormat("%d.System-Info-Byte abfragen", m_position + 1); },
                  .command = [this] { return QZVFormat("DO%d", m_position); },
                  .reply = [this](const std::string &r) {
                      int v;
                      if (!FirstNumberInRange(r, 255, v))
                          return kResend;
                      m_systemInfo[m_position++] = std::uint8_t(v);
                      return 6012;
                  }});
    // Both ways out leave the position at 0: the skip sets it here, and the count handler sets it
    // when the sets are read.
    Define(6031, {.enter = [this] {
                      if (Mask(QZVOp::UpSystemParamSets))
                          return kRun;
                      m_position = 0;
                      return 6013;
                  },
                  .status = Text("System-Parameter-Anzahl abfragen"),
                  .command = Text("PS"),
                  .reply = countState(m_systemParamSets, m_systemParamSetCount, 6032)});
    // Zeroes the position once more, as the byte loop in 6013 counts with it from the start.
    Define(6032, {.enter = [this] {
                      if (m_position < m_systemParamSetCount)
                          return kRun;
                      m_position = 0;
                      return 6013;
                  },
                  .status = [this] { return QZVFormat("System-Parameter-Set (No. %d) abfragen", m_position); },
                  .command = [this] { return QZVFormat("PS%d", m_position + m_skippedItems + 1); },
                  .reply = itemState(m_systemParamSets, m_systemParamSetCount, 0, int(sizeof m_systemParams), 6032)});
    // The 8 bytes are fetched from 4400 to 4407, one per command. They fill the image that the
    // parameter sets read before refer to.
    Define(6013, {.enter = [this] { return Mask(QZVOp::SystemParams) && m_position < 8 ? kRun : 6016; },
                  .status = [this] { return QZVFormat("%d.System-Param-Byte abfragen", m_position + 1); },
                  .command = [this] { return QZVFormat("DO%d", 4400 + m_position); },
                  .reply = [this](const std::string &r) {
                      int v;
                      if (!FirstNumberInRange(r, 255, v))
                          return kResend;
                      m_systemParams[m_position++] = std::uint8_t(v);
                      return 6013;
                  }});
    // The three mode questions are independent of each other and each has its own mask bit. A
    // force mode above 1, or an idle or failsafe mode above 2, is treated as a garbled reply and
    // asked for again.
    Define(6016, {.enter = [this] { return Mask(QZVOp::ForceMode) ? kRun : 6026; },
                  .status = Text("Force-Mode abfragen"),
                  .command = Text("FE"),
                  .reply = range(1, m_forceMode, 6026)});
    Define(6026, {.enter = [this] { return Mask(QZVOp::IdleMode) ? kRun : 6028; },
                  .status = Text("Idle-Mode abfragen"),
                  .command = Text("FI"),
                  .reply = range(2, m_idleMode, 6028)});
    Define(6028, {.enter = [this] { return Mask(QZVOp::UpFailSafeMode) ? kRun : 6001; },
                  .status = Text("Failsafe-Mode abfragen"),
                  .command = Text("FS"),
                  .reply = range(2, m_failSafeMode, 6001)});
    // Sets up the module walk. The terminal is asked for its number of modules just for an index
    // above 47. A request for slot 5 starts with slot 5 and one remaining; a negative index leaves
    // nothing remaining, so 6002 can go straight on.
    Define(6001, {.enter = [this] {
                      if (m_moduleIndex > 47)
                          return kRun;
                      if (m_moduleIndex < 0) {
                          m_slot = 0;
                          m_remaining = 0;
                      } else {
                          m_slot = m_moduleIndex;
                          m_modulesFound = 1;
                          m_remaining = 1;
                      }
                      return 6002;
                  },
                  .status = Text("Anzahl der Module abfragen"),
                  .command = Text("DM"),
                  .reply = [this](const std::string &r) {
                      int v;
                      // 48 modules would fill the slots 0 to 47. A larger number must not get
                      // through, because the slot later indexes the module array.
                      if (!FirstNumberInRange(r, 48, v))
                          return kResend;
                      m_modulesFound = v;
                      m_slot = 0;
                      m_remaining = v;
                      return 6002;
                  }});
}

// One force-table reply: "=" segments from the asked channel (or bit) on.
int CQZVUploadEngine::ParseForceReply(const std::string &reply)
{
    ModuleRecord *rec = Rec();
    const int total = ChannelCount();
    // With nothing left to fill, the state is entered again; its enter function sees the same and
    // goes on to the idle table.
    if (!rec || m_channel >= total)
        return 6015;
    std::vector<std::string_view> segments = Segments(reply);
    if (segments.empty())
        return kResend;
    // In a bitwise channel each segment stands for one bit, counted from m_bit, the one the
    // command asked for. A short reply leaves m_bit at the first bit still missing, and the next
    // command continues there.
    if (IsBitwiseForce(m_channel)) {
        ChannelEntry &e = WalkEntry(m_channel);
        for (std::string_view seg : segments) {
            // The mask is built up from nothing. Without this, bits forced in an earlier read
            // would stay set, because a bit that isn't forced is merely passed over below.
            if (m_bit == 0)
                e.forceMask = 0;
            // Shifted in 64 bits, so that bit 31 gives a positive value instead of a sign bit.
            const std::int64_t bit = std::int64_t(1) << m_bit;
            // A segment that is empty or starts with d or ? means the bit isn't forced: its mask
            // bit stays 0 and the value keeps what it had.
            if (!seg.empty() && seg[0] != 'd' && seg[0] != '?') {
                std::size_t pos = 0;
                std::int64_t v;
                if (!ReadNumber(seg, pos, v))
                    return kResend;
                e.forceMask |= bit;
                e.forceValue = v ? (e.forceValue | bit) : (e.forceValue & ~bit);
            }
            // After bit 31 the channel is complete and the rest of the reply is dropped. If the
            // command asked from bit 30 and three segments came, bits 30 and 31 are stored and the
            // third is left for a new question.
            if (++m_bit > 31) {
                m_bit = 0;
                ++m_channel;
                break;
            }
        }
        return 6015;
    }
    int consumed = 0;
    for (std::string_view seg : segments) {
        // A bitwise channel behind the first one ends the reading, since it needs the other form
        // of the command. The next round asks for it.
        if (m_channel >= total || (consumed > 0 && IsBitwiseForce(m_channel)))
            break;
        ChannelEntry &e = WalkEntry(m_channel);
        if (!seg.empty() && (seg[0] == 'd' || seg[0] == '?')) {
            // Takes back just the mark; the force value stays in the entry.
            e.forced = 0;
        } else {
            std::int64_t v;
            // What was read before the bad segment is kept, and the next command starts at the
            // channel it belongs to. If the first segment is already bad, nothing has moved and
            // the same question is repeated.
            if (!ReadWords(seg, v))
                return consumed ? 6015 : kResend;
            e.forced = 1;
            e.forceValue = v;
        }
        // Advances for unforced channels too, as each has a segment of its own.
        ++m_channel;
        ++consumed;
    }
    return 6015;
}

void CQZVUploadEngine::DefineModuleStates()
{
    // Puts the command that got no usable answer into the status, passed through MaskedCommand
    // first. The states below hold this lambda by value, since this local is gone when they run.
    auto failedText = [this] {
        SetStatus(QZVFormat(String(4024).c_str(), MaskedCommand(m_command).c_str()));
    };
    // The walk covers slots up to 47 and then leads to the trace states at 6021. NextSlot brings
    // the job back here after each module.
    Define(6002, {.enter = [this] { return WalkEnd(47, m_modulesFound, 4600, 4601, 6021); },
                  .status = SlotText("#%d: Modulcode abfragen"),
                  .command = [this] { return QZVFormat("DM%d", m_slot); },
                  .reply = [this](const std::string &r) {
                      int code = 0, sub = 0;
                      char first[16] = {}, second[64] = {};
                      // The field widths leave room for the closing zero in the two buffers.
                      // "=208,1,AB,CD" gives code 208, subcode 1 and the texts AB and CD; a text
                      // ends at a comma or a quotation mark.
                      int n = std::sscanf(r.c_str(), "=%d,%d,%15[^\",],%63[^\",]", &code, &sub, first, second);
                      // The code, the subcode and the first text are required. A missing second
                      // text is accepted and shown as question marks.
                      if (n < 3)
                          return kResend;
                      if (n < 4)
                          std::strcpy(second, "???");
                      // The subcode is dropped before it reaches the record, so that it can't
                      // influence the catalogue search below.
                      if (code == 195)
                          sub = 0;
                      ModuleRecord *rec = CreateModule(-1);
                      if (!rec)
                          return kFail;
                      // Code and subcode go in first because FindCatalogModule works on the
                      // record. The search is repeated in 6004, when the channel counts are known
                      // too.
                      rec->typeCode = code;
                      rec->subcode = sub;
                      rec->extraDataSize = GetExtraDataSize(FindCatalogModule(rec));
                      std::snprintf(rec->terminalTypeText, sizeof rec->terminalTypeText, "%s", first);
                      std::snprintf(rec->terminalModuleText, sizeof rec->terminalModuleText, "%s", second);
                      // The old record goes only after the new one is filled. If no record could
                      // be made, the slot still has what it had.
                      FreeModule(m_modules[m_slot]);
                      m_modules[m_slot] = rec;
                      // Code 208 takes a detour through 6052 for its own diagnosis and comes back
                      // to 6003.
                      return code == 208 ? 6052 : 6003;
                  },
                  .error = [this](int input) {
                      // An error reply skips this slot and the walk continues, unless the index is
                      // 48; then, and for other kinds of error, the question is repeated.
                      if (input == InError && m_moduleIndex != 48)
                          return NextSlot();
                      return kResend;
                  }});
    // This diagnosis is extra information: if it can't be read, the status names the command and
    // the module is still read from 6003 on.
    Define(6052, {.status = SlotText("#%d: YKV Fehler abfragen"),
                  .command = [this] { return std::string(m_port && m_port->RemotePlatform() == 1 ? "DF" : "+DF"); },
                  .reply = [this](const std::string &r) {
                      std::int64_t v[3];
                      if (ReadNumberList(r, 3, v) != 3)
                          return kResend;
                      for (int i = 0; i < 3; ++i)
                          Rec()->ykvDiagnosis[i] = int(v[i]);
                      return 6003;
                  },
                  .limitReached = [failedText] {
                      failedText();
                      return 6003;
                  },
                  .direct = true});

    // Serves both channel questions. The inputs just store their numbers; the outputs come second
    // and do the work that needs both sides.
    auto ioReply = [this](bool inputs) {
        return [this, inputs](const std::string &r) {
            std::int64_t v[3];
            // Checked as 64-bit values before they are stored as int. The counts later size the
            // channel table and bound the walks over it, so a bad count must not reach the record.
            if (ReadNumberList(r, 3, v) != 3 || v[0] < 0 || v[0] > kMaxChannelsPerSide || v[1] < 0 || v[1] > 64)
                return kResend;
            ModuleRecord *rec = Rec();
            // Turns the third number into the display format: 1 gives 16, 2 gives 4, 4 gives 2, 8
            // gives 1, and other values give 0. A reply "=8,16,1" means 8 channels of 16 bits with
            // format 16.
            const int format = v[2] == 1 ? 16 : v[2] == 2 ? 4 : v[2] == 4 ? 2 : v[2] == 8 ? 1 : 0;
            if (inputs) {
                rec->inputCount = int(v[0]);
                rec->inputBits = int(v[1]);
                rec->inputFormat = format;
                return 6004;
            }
            rec->outputCount = int(v[0]);
            rec->outputBits = int(v[1]);
            rec->outputFormat = format;
            // From here on the record has both counts. The catalogue search comes after them, and
            // the channel table is set up last, since the states that follow index it by input and
            // output count.
            UpdateIOWordCounts(rec);
            rec->catalogIndex = FindCatalogModule(rec);
            m_channel = 0;
            m_bit = 0;
            InitChannelTable(rec);
            // No counters are known yet. The parameter table is set up without them and again in
            // 6047 if the module reports some.
            rec->counterCount = 0;
            InitParamTable(rec);
            return 6050;
        };
    };
    // Inputs must be asked before outputs, because the handler for the outputs builds the tables
    // from both counts.
    Define(6003, {.status = SlotText("#%d: Eing\xE4nge abfragen"),
                  .command = [this] { return QZVFormat("DME%d", m_slot); },
                  .reply = ioReply(true)});
    Define(6004, {.status = SlotText("#%d: Ausg\xE4nge abfragen"),
                  .command = [this] { return QZVFormat("DMA%d", m_slot); },
                  .reply = ioReply(false)});

    // Asks how many blocks of channel information there are. The port, its capability and the mask
    // all have to agree; otherwise 6051 is passed over as well.
    Define(6050, {.enter = [this] {
                      return m_port && m_port->HasCapability(kCapChannelInfo) && Mask(QZVOp::UpChannelInfo) ? kRun : 6047;
                  },
                  .status = SlotText("#%d: Kanalinfo abfragen"),
                  .command = [this] { return QZVFormat("QH%d", m_slot); },
                  .reply = [this](const std::string &r) {
                      int n;
                      if (!FirstNumberInRange(r, 255, n))
                          return kResend;
                      // Holds the announced blocks plus 8 spare zero bytes: 3 blocks take 128
                      // bytes. With 0 blocks the next state finds nothing remaining and clears the
                      // buffer.
                      m_blockBuffer.assign(std::size_t(n) * kBlockBytes + 8, 0);
                      m_blockSize = 0;
                      m_blocksRemaining = n;
                      m_blockIndex = 0;
                      return 6051;
                  },
                  .limitReached = [this, failedText] {
                      failedText();
                      // The port needs no null test here, since the state only runs when the enter
                      // function has found one.
                      m_port->ClearCapability(kCapChannelInfo);
                      return 6047;
                  }});
    Define(6051, {.enter = [this] {
                      if (m_port && m_port->HasCapability(kCapChannelInfo) && m_blocksRemaining > 0)
                          return kRun;
                      m_blockBuffer.clear();
                      return 6047;
                  },
                  .status = [] { return std::string("Kanalinfo abfragen"); },
                  .command = [this] { return QZVFormat("QH%d.%d", m_slot, m_blockIndex); },
                  .reply = [this](const std::string &r) {
                      if (r.empty() || r[0] != '=')
                          return kResend;
                      // Starts behind the equals sign. The loop ends at the first value without a
                      // comma after it, so a block may be shorter than 40 bytes.
                      std::size_t pos = 1;
                      int count = 0;
                      std::int64_t v;
                      // A block holds 40 bytes; more values are dropped.
                      while (count < kBlockBytes && ReadNumber(r, pos, v)) {
                          // The index stays inside the buffer, as there are no more rounds than
                          // blocks announced and no more than 40 values in each.
                          m_blockBuffer[std::size_t(m_blockIndex * kBlockBytes + count)] = std::uint8_t(v);
                          ++count;
                          if (pos >= r.size() || r[pos] != ',')
                              break;
                          ++pos;
                      }
                      // Ends up as the total length, because the last block sets it last. Three
                      // blocks, the last with 12 values, give 2 * 40 + 12 = 92. Gaps behind a
                      // shorter earlier block remain zero.
                      m_blockSize = m_blockIndex * kBlockBytes + count;
                      --m_blocksRemaining;
                      // Decoded when the last block is in and before the buffer is cleared, since
                      // the information may run across block borders.
                      if (m_blocksRemaining == 0) {
                          DecodeChannelInformation(m_blockBuffer.data(), std::size_t(m_blockSize), Rec(), m_slot);
                          m_blockBuffer.clear();
                      }
                      // Raised after the size has been worked out from it.
                      ++m_blockIndex;
                      return 6051;
                  },
                  .limitReached = [this, failedText] {
                      failedText();
                      // An incomplete buffer is dropped without decoding it, so the record doesn't
                      // get channel information from half the data.
                      m_blockBuffer.clear();
                      m_blocksRemaining = 0;
                      m_port->ClearCapability(kCapChannelInfo);
                      return 6047;
                  }});
    // Depends on the capability alone; there is no mask bit for it. If the question fails, the
    // counter count stays at the 0 set in 6004.
    Define(6047, {.enter = [this] { return m_port && m_port->HasCapability(kCapCounters) ? kRun : 6007; },
                  .status = SlotText("#%d: Condition-Counter abfragen"),
                  .command = [this] { return QZVFormat("QC%d", m_slot); },
                  .reply = [this](const std::string &r) {
                      std::int64_t n;
                      if (!FirstNumber(r, n) || n < 0)
                          return kResend;
                      // More counters than the record takes aren't an error: the count is cut and
                      // the log says so. The cut count also bounds the reading of the counter
                      // values in 6048.
                      if (n > kMaxCounters) {
                          // Take what the record can hold; the rest is left out.
                          AddLog(QZVFormat("Only %d of %lld condition counters read.", kMaxCounters, (long long)n));
                          n = kMaxCounters;
                      }
                      Rec()->counterCount = int(n);
                      // Built again because the counter count has changed since 6004; the count
                      // has to be stored first.
                      InitParamTable(Rec());
                      return 6007;
                  },
                  .limitReached = [this, failedText] {
                      failedText();
                      m_port->ClearCapability(kCapCounters);
                      return 6007;
                  }});
    // Without the mask bit, the info strings and the serial number are passed over along with the
    // revision. The address steps by 16 per slot: slot 2 is read at 2 * 16 + 29 = 61.
    Define(6007, {.enter = [this] { return Mask(QZVOp::UpModuleIdentity) ? kRun : 6036; },
                  .status = SlotText("#%d: Revisionscode abfragen"),
                  .command = [this] { return QZVFormat("DO%d", m_slot * 16 + 29); },
                  .reply = [this](const std::string &r) {
                      int v;
                      if (!FirstNumberInRange(r, 255, v))
                          return kResend;
                      Rec()->revision = v;
                      // The info strings are numbered from 1.
                      m_infoIndex = 1;
                      return 6049;
                  }});
    // Repeats until the catalogue has no further string for this module. A module that isn't in
    // the catalogue has index -1 and goes to the serial number at once.
    Define(6049, {.enter = [this] {
                      ModuleRecord *rec = Rec();
                      return rec->catalogIndex >= 0 && GetModuleInfoString(rec->catalogIndex, m_infoIndex) ? kRun : 6008;
                  },
                  .status = [this] { return QZVFormat("#%d: %d.Info-String abfragen", m_slot, m_infoIndex); },
                  .command = [this] {
                      auto info = GetModuleInfoString(Rec()->catalogIndex, m_infoIndex);
                      // The command text comes from the catalogue, which is why it is filled by
                      // FormatWithSlot and not used as a printf format.
                      return info ? FormatWithSlot(info->commandFormat, m_slot) : std::string();
                  },
                  .reply = [this](const std::string &r) {
                      // The first character of the reply is dropped, and a reply of one character
                      // or none is stored as empty text. The string is stored under the catalogue
                      // index, so modules with the same entry share it.
                      SetModuleInfoString(Rec()->catalogIndex, m_infoIndex, r.size() > 1 ? r.c_str() + 1 : "");
                      ++m_infoIndex;
                      return 6049;
                  },
                  .limitReached = [this, failedText] {
                      failedText();
                      // A string that can't be read is set to null, and the index still moves on;
                      // otherwise the enter function would ask for the same string again and
                      // again.
                      SetModuleInfoString(Rec()->catalogIndex, m_infoIndex, nullptr);
                      ++m_infoIndex;
                      return 6049;
                  }});
    // Tries to get the four bytes with one combined command. Once that has failed, m_serialPerByte
    // sends this and the following modules straight to 6044.
    Define(6008, {.enter = [this] { return m_serialPerByte ? 6044 : kRun; },
                  .status = SlotText("#%d: Seriennummer abfragen"),
                  .command = [this] {
                      // Four bytes per slot: slot 3 is read from 796 to 799.
                      const int a = 784 + 4 * m_slot;
                      return QZVFormat("DO%d;DO%d;DO%d;DO%d", a, a + 1, a + 2, a + 3);
                  },
                  .reply = [this](const std::string &r) {
                      int bytes[4];
                      // A reply that doesn't fit isn't repeated. It is taken as a sign that the
                      // combined command isn't understood, and the bytes are asked for singly.
                      if (!ReadIntroducedNumbers(r, 4, 255, bytes) || r.find('=') == std::string::npos) {
                          m_serialPerByte = 1;
                          return 6044;
                      }
                      // The first byte is the highest: 1, 2, 3, 4 give 16909060. Computed
                      // unsigned, because a first byte of 128 or more would overflow a signed int.
                      std::uint32_t serial = 0;
                      for (int b : bytes)
                          serial = serial * 256 + std::uint32_t(b);
                      Rec()->serialNumber = int(serial);
                      return 6036;
                  },
                  .error = [this](int) {
                      m_serialPerByte = 1;
                      return 6044;
                  }});
    Define(6044, {.enter = [this] {
                      // Runs on entry, so each module starts with its first byte.
                      m_serialByteCount = 0;
                      return kRun;
                  },
                  .status = SlotText("#%d: Seriennummer abfragen"),
                  .command = [this] { return QZVFormat("DO%d", 784 + 4 * m_slot + m_serialByteCount); },
                  .reply = [this](const std::string &r) {
                      int v;
                      if (!FirstNumberInRange(r, 255, v))
                          return kResend;
                      ModuleRecord *rec = Rec();
                      // Cleared with the first byte, since the number is built up in the record
                      // itself and each further byte shifts it by 256.
                      if (m_serialByteCount == 0)
                          rec->serialNumber = 0;
                      rec->serialNumber = int(std::uint32_t(rec->serialNumber) * 256 + std::uint32_t(v));
                      // Asks for kSendNext instead of returning 6044, because entering the state
                      // again would zero the byte count. After the fourth byte the job moves on.
                      return ++m_serialByteCount < 4 ? kSendNext : 6036;
                  }});
    // Reads where the module's input and output words start. Like the counters, it depends on the
    // port's capability and not on the mask.
    Define(6036, {.enter = [this] { return m_port && m_port->HasCapability(kCapMapping) ? kRun : 6005; },
                  .status = SlotText("#%d: Mapping-Info abfragen"),
                  .command = [this] { return QZVFormat("QM%d", m_slot); },
                  .reply = [this](const std::string &r) {
                      std::int64_t v[2];
                      if (r.empty() || r[0] != '=' || ReadNumberList(r, 2, v) != 2)
                          return kResend;
                      Rec()->iwStart = int(v[0]);
                      Rec()->owStart = int(v[1]);
                      return 6005;
                  },
                  .error = [this](int input) {
                      // The first two error replies are answered by asking again. After the third
                      // both starts are set to -1, which no longer looks like a position, and the
                      // question is dropped for the modules that follow.
                      if (input == InError && m_tries >= 3) {
                          Rec()->iwStart = -1;
                          Rec()->owStart = -1;
                          m_port->ClearCapability(kCapMapping);
                          return 6005;
                      }
                      return kResend;
                  },
                  .limitReached = [this] {
                      // Unlike an error reply, running out of tries leaves the two starts in the
                      // record as they were.
                      m_port->ClearCapability(kCapMapping);
                      return 6005;
                  }});
    // Leads either past the parameter bytes to 6042, with the position zeroed for the line table
    // there, or into the byte loop of 6006.
    Define(6005, ParamByteCountState(
                     [this] {
                         m_position = 0;
                         return 6042;
                     },
                     [] { return 6006; }, 3));
    // Reads the parameter image one byte per command until the record's own byte count is reached.
    // On leaving, the position is zeroed because 6042 counts table lines with it.
    Define(6006, {.enter = [this] {
                      if (Mask(QZVOp::Parameters) && m_position < Rec()->paramBytes)
                          return kRun;
                      m_position = 0;
                      return 6042;
                  },
                  .status = [this] { return QZVFormat("#%d: %d.Param-Byte abfragen", m_slot, m_position + 1); },
                  .command = [this] { return QZVFormat("PI%d.%d.0.8", m_slot, m_position); },
                  .reply = [this](const std::string &r) {
                      int v;
                      if (!FirstNumberInRange(r, 255, v))
                          return kResend;
                      Rec()->paramImage[m_position++] = std::uint8_t(v);
                      return 6006;
                  }});

    // Interface-module line table: ask, then poll until the answer is ready.
    auto kvrSkip = [this] {
        // Gives up the whole line table, not just one line. The entry being read is cleared so
        // that no partial data stays in it, and the cursors are set for 6053, whose objects are
        // numbered from 1.
        if (m_position >= 0 && m_position < kKvrEntries)
            Rec()->kvrTable[m_position] = KvrEntry();
        m_position = 1;
        m_channel = 0;
        return 6053;
    };
    // Places the request for one line; 6043 then fetches the answer and comes back here for the
    // next. Modules of another type than 195 skip the table and get the cursors that 6053 expects.
    Define(6042, {.enter = [this] {
                      if (Rec()->typeCode == 195 && Mask(QZVOp::UpKvrLineTable) && m_position < kKvrEntries)
                          return kRun;
                      m_position = 1;
                      m_channel = 0;
                      return 6053;
                  },
                  .status = [this] { return QZVFormat("%d.JZ-Modul anfragen", m_position + 1); },
                  .command = [this] { return QZVFormat("BT2=%d,GC%X", m_slot, unsigned(m_position)); },
                  .reply = [](const std::string &) { return 6043; },
                  .limitReached = kvrSkip});
    Define(6043, {.status = [this] { return QZVFormat("%d.JZ-Modul abfragen", m_position + 1); },
                  .command = [] { return std::string("BR2"); },
                  .reply = [this](const std::string &r) {
                      int busy = -1, second = 0;
                      unsigned third = 0, fourth = 0, fifth = 0, sixth = 0, seventh = 0;
                      // The answer is ready when all seven fields are there and the first is 0.
                      // Until then the same question is polled, up to the limit set below, and
                      // nothing is written to the table.
                      if (std::sscanf(r.c_str(), "=%d,%d,%X:%X,%X,%X,%X", &busy, &second, &third, &fourth, &fifth,
                                      &sixth, &seventh) != 7
                          || busy != 0)
                          return kRepeatPoll;
                      KvrEntry &e = Rec()->kvrTable[m_position];
                      // The sixth field holds two values: its low 12 bits are the ident and the
                      // bits above them the serial number. 0x12345 gives ident 0x345 and serial
                      // number 0x12.
                      e.ident = int(sixth & 0xFFF);
                      e.serialNumber = sixth >> 12;
                      e.orderNumber = seventh;
                      // The fifth field is split by half-bytes, low for the inputs and next for
                      // the outputs: 0x42 means 2 bytes in and 4 bytes out.
                      e.inBytes = std::uint8_t(fifth & 0xF);
                      e.outBytes = std::uint8_t((fifth >> 4) & 0xF);
                      // Moved on only after a complete answer, since 6042 builds the next request
                      // from it.
                      ++m_position;
                      return 6042;
                  },
                  .limitReached = kvrSkip,
                  .limit = kUploadPollLimit,
                  .poll = true});

    // Counter module objects 1..12 of both channels.
    Define(6053, {.enter = [this] {
                      return Rec()->typeCode == 183 && Mask(QZVOp::UpCounterObjects) && m_channel <= 1 ? kRun : 6055;
                  },
                  .status = [this] { return QZVFormat("%d Objekt Z\xE4hler-Modul anfragen", m_position); },
                  .repeatStatus = [this](int n) {
                      return QZVFormat("%d Objekt in Z\xE4hler-Modul anfragen (%d)", m_position, n);
                  },
                  .command = [this] { return QZVFormat("BT2=%d,GO%d,%X", m_slot, m_channel, unsigned(m_position)); },
                  .reply = [](const std::string &) { return 6054; },
                  .limitReached = [] { return 6055; }});
    Define(6054, {.status = [this] { return QZVFormat("%d Objekt in Z\xE4hler-Modul abfragen", m_position); },
                  .command = [] { return std::string("BR2"); },
                  .reply = [this](const std::string &r) {
                      int busy = -1, second = 0;
                      unsigned third = 0;
                      char text[17] = {};
                      // The text buffer has 17 places for the 16 characters read at most. A
                      // missing text or a busy mark other than 0 means asking again later.
                      if (std::sscanf(r.c_str(), "=%d,%d,%X:%16s", &busy, &second, &third, text) != 4 || busy != 0)
                          return kRepeatPoll;
                      // Object 1 is passed on as number 1832000 and object 12 as 1832011.
                      TwoChannelModule(Rec()).ParseExtendedHex(m_channel, 1831999 + m_position, text);
                      // After object 12 the next channel starts again with object 1. After channel
                      // 1 the channel stands at 2, which ends the loop in 6053.
                      if (++m_position > 12) {
                          ++m_channel;
                          m_position = 1;
                      }
                      return 6053;
                  },
                  .limitReached = [] { return 6055; },
                  .limit = kUploadPollLimit,
                  .poll = true});
    // An unanswered question leaves the two switch values alone and doesn't stop the module. The
    // command names no slot.
    Define(6055, {.enter = [this] {
                      return IsBusNode(Rec()->typeCode) && Mask(QZVOp::UpModuleIdentity) ? kRun : 6009;
                  },
                  .status = [this] { return QZVFormat("%d DIL anfragen", m_position); },
                  .command = [] { return std::string("dsw"); },
                  .reply = [this](const std::string &r) {
                      unsigned a = 0, b = 0;
                      if (std::sscanf(r.c_str(), "=%u=%u", &a, &b) != 2)
                          return kResend;
                      Rec()->dil1 = a;
                      Rec()->dil2 = b;
                      return 6009;
                  },
                  .limitReached = [] { return 6009; }});

    // Skipping the module's diagnosis skips the one for its channels too. The channel and bit
    // cursors are zeroed for the force table, since the counter objects may have left the channel
    // at 2.
    Define(6009, {.enter = [this] {
                      if (Mask(QZVOp::UpModuleDiagnosis))
                          return kRun;
                      m_channel = 0;
                      m_bit = 0;
                      return 6015;
                  },
                  .status = SlotText("#%d: Diagnoseinfo abfragen"),
                  .command = [this] { return QZVFormat("DS%d", m_slot); },
                  .reply = [this](const std::string &r) {
                      // The first two numbers are the channel and the code, the other two are kept
                      // as extra data. They are stored once all four have been read.
                      int v[4];
                      if (!ReadIntroducedNumbers(r, 4, 255, v))
                          return kResend;
                      ModuleRecord *rec = Rec();
                      rec->diagChannel = std::uint8_t(v[0]);
                      rec->diagCode = std::uint8_t(v[1]);
                      rec->diagExtra[0] = std::uint8_t(v[2]);
                      rec->diagExtra[1] = std::uint8_t(v[3]);
                      m_position = 0;
                      return 6010;
                  }});
    // Each command asks from one channel onward, and the terminal may answer for several. If 16
    // channels exist and 8 segments came, the next command asks from channel 8.
    Define(6010, {.enter = [this] {
                      if (ChannelCount() > 0 && m_position < ChannelCount())
                          return kRun;
                      m_channel = 0;
                      m_bit = 0;
                      return 6015;
                  },
                  .status = SlotText("#%d: Kanal-Diagnose abfragen"),
                  .command = [this] { return QZVFormat("DS%d.%d-", m_slot, m_position); },
                  .reply = [this](const std::string &r) {
                      const int total = ChannelCount();
                      int covered = 0;
                      for (std::string_view seg : Segments(r)) {
                          if (m_position >= total)
                              break;
                          std::size_t pos = 0;
                          std::int64_t v;
                          // Stops at the first segment that isn't a byte value. The channels
                          // before it are kept, and the next command starts with this one.
                          if (!ReadNumber(seg, pos, v) || v < 0 || v > 255)
                              break;
                          Rec()->channelTable[m_position++].diagFlag = std::uint8_t(v);
                          ++covered;
                      }
                      // Returning the same state without progress would ask forever, so a reply
                      // that covers no channel counts as a failed try.
                      return covered ? 6010 : kResend;
                  }});
    // Walks over the channels of both sides. The channel is reset on leaving because the idle
    // table counts outputs from 0.
    Define(6015, {.enter = [this] {
                      if (Mask(QZVOp::ForceTable) && m_channel < ChannelCount())
                          return kRun;
                      m_channel = 0;
                      return 6025;
                  },
                  .status = [this] { return ForceTableStatus("abfragen", IsBitwiseForce(m_channel)); },
                  .command = [this] {
                      // The walk has one running number for both sides, while the command needs
                      // the side and the number within it. Outputs are asked with FA and inputs
                      // with FE; a bitwise channel adds the bit to start from.
                      const bool output = WalkIsOutput(m_channel);
                      const int n = WalkSideNumber(m_channel);
                      if (IsBitwiseForce(m_channel))
                          return QZVFormat(output ? "FA%d.%d.%d" : "FE%d.%d.%d", m_slot, n, m_bit);
                      return QZVFormat(output ? "FA%d.%d-" : "FE%d.%d-", m_slot, n);
                  },
                  .reply = [this](const std::string &r) { return ParseForceReply(r); }});

    // The idle and failsafe tables have the same reply format, so one handler serves both and
    // picks the fields to fill.
    auto tableReply = [this](bool idle, int self) {
        return [this, idle, self](const std::string &r) {
            ModuleRecord *rec = Rec();
            int consumed = 0;
            for (std::string_view seg : Segments(r)) {
                if (m_channel >= rec->outputCount)
                    break;
                // Outputs stand behind the inputs in the channel table. With 4 inputs, output 2 is
                // entry 6.
                ChannelEntry &e = rec->channelTable[rec->inputCount + m_channel];
                int &valid = idle ? e.idleValid : e.failSafeValid;
                std::int64_t &value = idle ? e.idleValue : e.failSafeValue;
                // An x or d means that the output has no value here. The mark is cleared, and the
                // value in the entry stays unchanged.
                if (!seg.empty() && (seg[0] == 'x' || seg[0] == 'd')) {
                    valid = 0;
                } else {
                    std::int64_t v;
                    // Ends the reply at the unreadable segment; the outputs before it count, and
                    // the next command asks from here.
                    if (!ReadWords(seg, v))
                        break;
                    valid = 1;
                    value = v;
                }
                ++m_channel;
                ++consumed;
            }
            return consumed ? self : kResend;
        };
    };
    // Only outputs are walked. The test for the channel table protects the handler, which indexes
    // it directly.
    Define(6025, {.enter = [this] {
                      if (Mask(QZVOp::IdleTable) && Rec()->channelTable && m_channel < Rec()->outputCount)
                          return kRun;
                      m_channel = 0;
                      return 6027;
                  },
                  .status = [this] { return QZVFormat("#%d: Idle-Mode-Tabelle (Kanal %d) abfragen", m_slot, m_channel); },
                  .command = [this] { return QZVFormat("FI%d.%d-", m_slot, m_channel); },
                  .reply = tableReply(true, 6025)});
    Define(6027, {.enter = [this] {
                      if (Mask(QZVOp::UpFailSafeTable) && Rec()->channelTable && m_channel < Rec()->outputCount)
                          return kRun;
                      // Zeroes the channel for the states behind it, also when the table is
                      // skipped.
                      m_channel = 0;
                      return 6029;
                  },
                  .status = [this] { return QZVFormat("#%d: Failsafe-Tabelle (Kanal %d) abfragen", m_slot, m_channel); },
                  .command = [this] { return QZVFormat("FS%d.%d-", m_slot, m_channel); },
                  .reply = tableReply(false, 6027)});

    // The module's own parameter descriptions.
    auto setCount = [this](bool readOnly, int next) {
        // The counterpart of the count handler for the terminal's lists, but working on the
        // current module's record and allowing up to 255 items.
        return [this, readOnly, next](const std::string &r) {
            int v;
            if (!FirstNumberInRange(r, 255, v))
                return kResend;
            ModuleRecord *rec = Rec();
            // References, so that freeing, the new count and the new array all act on the record
            // itself. The old array is again freed with its old count before that is overwritten.
            ParamItem *&items = readOnly ? rec->readOnlyItems : rec->paramItems;
            int &count = readOnly ? rec->readOnlyItemCount : rec->paramItemCount;
            FreeParamItemArray(items, count);
            count = v;
            items = v ? new ParamItem[std::size_t(v)]() : nullptr;
            m_position = 0;
            m_skippedItems = 0;
            return next;
        };
    };
    auto setItem = [this](bool readOnly, int self) {
        // These items carry a channel, and they are checked against the size of the parameter
        // image rather than a system block.
        return [this, readOnly, self](const std::string &r) {
            ModuleRecord *rec = Rec();
            ParamItem *items = readOnly ? rec->readOnlyItems : rec->paramItems;
            ParamItem item;
            const ItemReply parsed = ParseItemReply(r, true, kParamImageSize, item);
            if (parsed == ItemReply::Malformed)
                return kResend;
            if (parsed == ItemReply::Outside) {
                // Hands over the record's own count, which SkipItem lowers so that the loop ends
                // at the right place.
                SkipItem(readOnly ? rec->readOnlyItemCount : rec->paramItemCount);
                return self;
            }
            // The position is below the count here because the enter function has tested it before
            // the command was sent.
            ParamItem &dst = items[m_position];
            dst.number = item.number;
            dst.channel = item.channel;
            dst.byteOffset = item.byteOffset;
            dst.bitOffset = item.bitOffset;
            dst.bitWidth = item.bitWidth;
            dst.readOnly = readOnly ? 1 : 0;
            ++m_position;
            return self;
        };
    };
    // Without the mask bit both kinds of sets are passed over and the process data follows at
    // 6014.
    Define(6029, {.enter = [this] {
                      if (Mask(QZVOp::UpParamSets))
                          return kRun;
                      m_channel = 0;
                      return 6014;
                  },
                  .status = SlotText("#%d: Parameter-Anzahl abfragen"),
                  .command = [this] { return QZVFormat("PI%d", m_slot); },
                  .reply = setCount(false, 6030)});
    // When the last writable set is stored, the read-only ones are asked for in 6045.
    Define(6030, {.enter = [this] {
                      if (m_position < Rec()->paramItemCount)
                          return kRun;
                      m_channel = 0;
                      return 6045;
                  },
                  .status = [this] { return QZVFormat("#%d: Parameter-Set (No. %d) abfragen", m_slot, m_position); },
                  .command = [this] { return QZVFormat("PI%d.%d", m_slot, m_position + m_skippedItems + 1); },
                  .reply = setItem(false, 6030)});
    // If the terminal doesn't answer this question, the record is left with an empty read-only
    // list and the upload goes on. The count is zeroed along with the array, as 6046 and the
    // readers of the record go by it.
    Define(6045, {.enter = [this] {
                      if (Mask(QZVOp::UpParamSets))
                          return kRun;
                      m_channel = 0;
                      return 6014;
                  },
                  .status = SlotText("#%d: Readonly-Parameter-Anzahl abfragen"),
                  .command = [this] { return QZVFormat("PJ%d", m_slot); },
                  .reply = setCount(true, 6046),
                  .limitReached = [this, failedText] {
                      failedText();
                      ModuleRecord *rec = Rec();
                      FreeParamItemArray(rec->readOnlyItems, rec->readOnlyItemCount);
                      rec->readOnlyItems = nullptr;
                      rec->readOnlyItemCount = 0;
                      m_channel = 0;
                      return 6014;
                  }});
    // The same loop as in 6030 over the read-only list, with PJ instead of PI.
    Define(6046, {.enter = [this] {
                      if (m_position < Rec()->readOnlyItemCount)
                          return kRun;
                      m_channel = 0;
                      return 6014;
                  },
                  .status = [this] { return QZVFormat("#%d: Parameter-Set (No. %d) abfragen", m_slot, m_position); },
                  .command = [this] { return QZVFormat("PJ%d.%d", m_slot, m_position + m_skippedItems + 1); },
                  .reply = setItem(true, 6046)});

    // Walks the outputs and then the inputs, asking from one channel onward until both sides are
    // read.
    Define(6014, {.enter = [this] {
                      if (Mask(QZVOp::UpProcessData) && m_channel < ChannelCount())
                          return kRun;
                      m_channel = 0;
                      return 6048;
                  },
                  .status = [this] { return QZVFormat("#%d: Prozessdaten (Kanal %d) abfragen", m_slot, m_channel); },
                  .repeatStatus = [this](int n) {
                      return QZVFormat("#%d: Prozess-Daten (Kanal %d) abfragen (%d)", m_slot, m_channel, n);
                  },
                  .command = [this] {
                      ModuleRecord *rec = Rec();
                      // With 4 outputs, walk number 6 is input 2 and is asked for with DE; numbers
                      // 0 to 3 are asked for with DA.
                      if (m_channel < rec->outputCount)
                          return QZVFormat("DA%d.%d-", m_slot, m_channel);
                      return QZVFormat("DE%d.%d-", m_slot, m_channel - rec->outputCount);
                  },
                  .reply = [this](const std::string &r) {
                      ModuleRecord *rec = Rec();
                      const int total = ChannelCount();
                      int consumed = 0;
                      for (std::string_view seg : Segments(r)) {
                          if (m_channel >= total)
                              break;
                          // Outputs are asked first, inputs after them.
                          if (consumed > 0 && m_channel == rec->outputCount)
                              break; // the reply for the outputs ends with the last output
                          std::int64_t v;
                          // A segment that can't be read ends this reply, and the next question
                          // starts with its channel.
                          if (!ReadWords(seg, v))
                              break;
                          WalkEntry(m_channel).value = v;
                          ++m_channel;
                          ++consumed;
                      }
                      return consumed ? 6014 : kResend;
                  }});
    // The last state of a module. m_channel counts the counters here, having been zeroed by 6014,
    // and NextSlot takes the walk on once they are read or not wanted.
    Define(6048, {.enter = [this] {
                      if (Mask(QZVOp::UpProcessData) && Rec()->counterTable && m_channel < Rec()->counterCount)
                          return kRun;
                      return NextSlot();
                  },
                  .status = [this] { return QZVFormat("#%d: Z\xE4hlerst\xE4nde (Kanal %d) abfragen", m_slot, m_channel); },
                  .command = [this] { return QZVFormat("QC%d.%d", m_slot, m_channel); },
                  .reply = [this](const std::string &r) {
                      // Preset with zeros because a reply with one number is accepted; the high
                      // word is then 0.
                      std::int64_t v[2] = {0, 0};
                      if (r.empty() || r[0] != '=' || ReadNumberList(r, 2, v) < 1)
                          return kResend;
                      // Puts the two words together, the low one first: "=5,2" gives 5 + 2 * 65536
                      // = 131077. Shifted as unsigned, so that a high word with its top bit set is
                      // well defined, and then stored as a signed value.
                      const std::uint32_t combined = std::uint32_t(v[0]) | (std::uint32_t(v[1]) << 16);
                      Rec()->counterTable[m_channel].value = std::int32_t(combined);
                      ++m_channel;
                      return 6048;
                  }});
}

void CQZVUploadEngine::DefineTraceStates()
{
    // The mask bit is tested once for the mode, the trigger and the definitions, so 6022 and 6023
    // need no enter function.
    Define(6021, {.enter = [this] { return Mask(QZVOp::TraceSettings) ? kRun : 6017; },
                  .status = Text("Trace-Mode abfragen"),
                  .command = Text("TM"),
                  .reply = [this](const std::string &r) {
                      int v;
                      if (!FirstNumberInRange(r, 3, v))
                          return kResend;
                      m_traceMode = v;
                      return 6022;
                  }});
    Define(6022, {.status = Text("Trace-Trigger abfragen"),
                  .command = Text("TT"),
                  .reply = [this](const std::string &r) {
                      int v;
                      if (!FirstNumberInRange(r, 255, v))
                          return kResend;
                      m_traceTrigger = std::uint8_t(v);
                      return 6023;
                  }});
    Define(6023, {.status = Text("Trace-Definitionen abfragen"),
                  .command = Text("TD"),
                  .reply = [this](const std::string &r) {
                      int a, b, c;
                      // The three values are separated by equals signs, not commas. They are
                      // stored together once all three have been read.
                      if (std::sscanf(r.c_str(), "=%d=%d=%d", &a, &b, &c) != 3)
                          return kResend;
                      m_traceDefinitions[0] = std::uint8_t(a);
                      m_traceDefinitions[1] = std::uint8_t(b);
                      m_traceDefinitions[2] = std::uint8_t(c);
                      return 6017;
                  }});
    Define(6017, {.enter = [this] {
                      if (!Mask(QZVOp::Trace))
                          return 6037;
                      // The old entries go only if a new trace is wanted; a job without it leaves
                      // them in place. The progress starts again from 0, now counting trace
                      // entries.
                      FreeTraceEntries();
                      SetProgressValue(0);
                      return kRun;
                  },
                  .status = Text("Systemzeit abfragen"),
                  .command = Text("T"),
                  .reply = [this](const std::string &r) {
                      std::int64_t v[5];
                      static const int limits[5] = {255, 59, 59, 59, 99};
                      if (ReadNumberList(r, 5, v) != 5)
                          return kResend;
                      // Each value is checked and stored in turn. If a later one is out of range,
                      // the reply is asked for again and the good answer overwrites the values
                      // stored before.
                      for (int i = 0; i < 5; ++i) {
                          if (v[i] < 0 || v[i] > limits[i])
                              return kResend;
                          const std::int32_t value = std::int32_t(v[i]);
                          // The five numbers fill bytes 8 to 27 of the block, four bytes each.
                          // Copying them avoids writing an int through a byte pointer.
                          std::memcpy(m_systemBlock + 8 + 4 * i, &value, 4);
                      }
                      return 6018;
                  }});
    Define(6018, {.status = Text("Trace-Status abfragen"),
                  .command = Text("TS"),
                  .reply = [this](const std::string &r) {
                      int v;
                      if (!FirstNumberInRange(r, 3, v))
                          return kResend;
                      m_traceStatus = v;
                      return 6019;
                  }});
    Define(6019, {.status = Text("Anzahl Trace-Eintr\xE4ge abfragen"),
                  .repeatStatus = [](int n) { return QZVFormat("Anzahl Trace-Eintr\xE4ge abfragen(%d)", n); },
                  .command = Text("TE"),
                  .reply = [this](const std::string &r) {
                      std::int64_t v;
                      if (!FirstNumber(r, v) || v < 0)
                          return kResend;
                      // The trace array has 40 places. A larger count is first taken for a garbled
                      // reply and asked for again; from the third try on it is cut to 40.
                      if (v > 40) {
                          if (m_tries < 3)
                              return kResend;
                          v = 40;
                      }
                      m_traceEntryCount = int(v);
                      // The slot and the remaining count now belong to the trace walk, the module
                      // walk being over.
                      m_slot = 0;
                      m_remaining = m_traceEntryCount;
                      m_traceId = 0;
                      return 6020;
                  }});
    // Does for the trace what NextSlot does for the modules, for entries that were read and for
    // those passed over. With 40 entries and 30 left, the progress is 25 percent.
    auto nextEntry = [this] {
        ++m_slot;
        --m_remaining;
        if (m_traceEntryCount > 0)
            SetProgressValue((m_traceEntryCount - m_remaining) * 100 / m_traceEntryCount);
        return 6020;
    };
    // The walk ends after entry 39 at the latest and goes on to the error text.
    Define(6020, {.enter = [this] { return WalkEnd(39, m_traceEntryCount, 4602, 4603, 6037); },
                  .status = [this] { return QZVFormat("%d. Trace Eintrag abfragen", m_slot); },
                  .repeatStatus = [this](int n) { return QZVFormat("%d. Trace-Eintrag abfragen (%d)", m_slot, n); },
                  .command = [this] { return QZVFormat("T%d", m_slot); },
                  .reply = [this, nextEntry](const std::string &r) {
                      std::int64_t v[10];
                      if (ReadNumberList(r, 10, v) != 10)
                          return kResend;
                      // The hundredths in the fifth number are left out of the check on purpose,
                      // because a value above 99 has a meaning of its own further down.
                      const bool inRange = v[0] >= 0 && v[0] <= 255 && v[1] >= 0 && v[1] <= 59 && v[2] >= 0
                                           && v[2] <= 59 && v[3] >= 0 && v[3] <= 59 && v[5] >= 0 && v[5] <= 255;
                      // An entry that stays out of range until the third try is skipped, so one
                      // bad entry doesn't cost the whole trace. Its place in the array stays
                      // empty.
                      if (!inRange)
                          return m_tries < 3 ? kResend : nextEntry();
                      auto *entry = new TraceEntry;
                      entry->number = m_slot;
                      entry->traceId = m_traceId;
                      entry->days = std::int32_t(v[0]);
                      entry->hours = std::int32_t(v[1]);
                      entry->minutes = std::int32_t(v[2]);
                      entry->seconds = std::int32_t(v[3]);
                      entry->hundredths = std::int32_t(v[4]);
                      entry->event1 = std::int32_t(v[5]);
                      entry->event2 = std::int32_t(v[6]);
                      entry->event3 = std::int32_t(v[7]);
                      entry->event4 = std::int32_t(v[8]);
                      entry->event5 = std::int32_t(v[9]);
                      // An entry with more than 99 hundredths closes a group: it still carries the
                      // current id, and the entries after it get the next one.
                      if (entry->hundredths > 99)
                          ++m_traceId;
                      // The place is freed before it is filled, and from then on the array owns
                      // the new entry.
                      FreeTraceEntry(m_traceEntries[m_slot]);
                      m_traceEntries[m_slot] = entry;
                      return nextEntry();
                  }});
    Define(6037, {.enter = [this] { return Mask(QZVOp::UpErrorText) ? kRun : 6038; },
                  .status = Text("Fehlertext abfragen"),
                  .command = [this] { return QZVFormat("QF%d", m_errorNumber); },
                  .reply = [this](const std::string &r) {
                      if (r.empty() || r[0] != '=')
                          return kResend;
                      // Keeps everything behind the equals sign, commas included, and files it
                      // under the error number as well as in the engine.
                      m_errorText = r.substr(1);
                      SetErrorText(m_errorNumber, m_errorText.c_str());
                      return 6038;
                  },
                  .error = [this](int input) {
                      // After three error replies a made-up text such as "Error 12" takes its
                      // place, so the caller has something to show and the job still ends well.
                      if (input == InError && m_tries >= 3) {
                          m_errorText = QZVFormat("Error %d", m_errorNumber);
                          SetErrorText(m_errorNumber, m_errorText.c_str());
                          return 6038;
                      }
                      return kResend;
                  },
                  .limitReached = [] { return 6038; }});
    // The item is set by the caller and is needed for its number, here and in the states' replies.
    // Without it the job is done.
    Define(6038, {.enter = [this] { return Mask(QZVOp::UpParamText) && m_paramItem ? kRun : kStateDone; },
                  .status = Text("Parametertext abfragen"),
                  .command = [this] { return QZVFormat("QP%d", m_paramItem->number); },
                  .reply = [this](const std::string &r) {
                      if (r.empty() || r[0] != '=')
                          return kResend;
                      // "=Filter,3" is the name Filter with 3 blocks of description. Without a
                      // comma the rest of the reply is the name, and there are no blocks to read.
                      const std::size_t comma = r.find(',');
                      std::string name = r.substr(1, comma == std::string::npos ? std::string::npos : comma - 1);
                      int blocks = 0;
                      if (comma != std::string::npos) {
                          std::size_t pos = comma + 1;
                          std::int64_t v;
                          if (!ReadNumber(r, pos, v) || v < 0 || v > 255)
                              return kResend;
                          blocks = int(v);
                      }
                      // An empty name is replaced by one made from the number, such as "P-17?".
                      if (name.empty())
                          name = QZVFormat("P-%d?", m_paramItem->number);
                      SetParamText(m_paramItem->number, name.c_str());
                      m_paramText = name;
                      m_blockIndex = 0;
                      m_blocksRemaining = blocks;
                      // Emptied here because the size isn't known yet; the first block announces
                      // it.
                      m_blockBuffer.clear();
                      m_blockSize = 0;
                      return 6039;
                  },
                  .error = [this](int input) {
                      if (input == InError && m_tries >= 3) {
                          m_paramText = QZVFormat("Param %d", m_paramItem->number);
                          // With no blocks remaining, 6039 finishes the job right after the
                          // made-up name is stored.
                          m_blocksRemaining = 0;
                          SetParamText(m_paramItem->number, m_paramText.c_str());
                          return 6039;
                      }
                      return kResend;
                  },
                  .limitReached = [] { return kStateDone; }});
    // Reads the description block by block. With nothing remaining, its enter function ends the
    // job.
    Define(6039, {.enter = [this] { return m_blocksRemaining > 0 ? kRun : kStateDone; },
                  .status = Text("Parameterinfo abfragen"),
                  .command = [this] { return QZVFormat("QP%d.%d", m_paramItem->number, m_blockIndex); },
                  .reply = [this](const std::string &r) {
                      if (r.empty() || r[0] != '=')
                          return kResend;
                      std::vector<std::uint8_t> bytes;
                      std::size_t pos = 1;
                      std::int64_t v;
                      // Takes at most 40 values from a block and stops where no comma follows.
                      while (bytes.size() < std::size_t(kBlockBytes) && ReadNumber(r, pos, v)) {
                          bytes.push_back(std::uint8_t(v));
                          if (pos >= r.size() || r[pos] != ',')
                              break;
                          ++pos;
                      }
                      if (m_blockIndex == 0) {
                          if (bytes.size() < 2)
                              return kResend;
                          // The first two bytes give the length: the low byte and the lower half
                          // of the second, plus 2 for these bytes themselves, which stay in the
                          // buffer. 44 and 17 give 44 + 256 * 1 + 2 = 302.
                          m_blockSize = bytes[0] + 256 * (bytes[1] & 0xF) + 2;
                          m_blockBuffer.assign(std::size_t(m_blockSize), 0);
                      }
                      const std::size_t start = std::size_t(m_blockIndex) * kBlockBytes;
                      // Tested before the copy, which writes without a check of its own. The block
                      // index hasn't moved yet, so the repeated question is for the same block.
                      if (start + bytes.size() > m_blockBuffer.size())
                          return kResend; // runs past the announced size
                      std::copy(bytes.begin(), bytes.end(), m_blockBuffer.begin() + std::ptrdiff_t(start));
                      ++m_blockIndex;
                      // The descriptor is parsed once, from the complete buffer, and its result
                      // goes into the caller's item.
                      if (--m_blocksRemaining == 0) {
                          ParseParamDescriptor(m_blockBuffer.data(), m_blockBuffer.size(), m_paramItem);
                          m_blockBuffer.clear();
                      }
                      return 6039;
                  },
                  .limitReached = [this] {
                      m_blockBuffer.clear();
                      // Without its blocks the description is of no use, so the job ends as
                      // failed, while a missing name in 6038 still lets it end well.
                      return kFail;
                  }});
}
