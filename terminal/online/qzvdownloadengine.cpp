/*
 * Writes settings, parameter images and channel tables to the terminal as a chain of numbered
 * states. In each state, enter either answers kRun, so that the command is sent, or names the
 * state to go to instead; reply then picks the next state or a resend. The chain runs through the
 * terminal-wide writes, loops over the modules from 6002 and closes with the system start in 6050.
 * The states share the cursors m_slot, m_position, m_channel and m_bit, which are reset on the way
 * into a table, because a state that re-enters itself must find them unchanged.
 */
#include "terminal/online/qzvdownloadengine.h"

#include "terminal/online/qzvreplyscan.h"
#include "terminal/online/qzvsequencerview.h"
#include "terminal/online/qzvterminalpassword.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/twochannelmodule.h"
#include "terminal/model/valuecodec.h"

#include <cstdio>

// States name only the parts they use; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace QZVReply;

namespace {

constexpr int kPollLimit = 21;

// A terminal confirms a write with nothing but its prompt (an empty reply) or with "=" and what it
// now holds; a refusal comes back as an error reply or a time-out, which never reach here.
bool Accepted(const std::string &reply)
{
    // An empty reply passes through the first test, so reply[0] is only looked at when there is a
    // character. The equals sign must come first: a reply with a space before it is not accepted.
    return reply.find_first_not_of(' ') == std::string::npos || reply[0] == '=';
}

// A channel value by the channel's width: one number (low 32 bits), two or four 16-bit words.
std::string ValueText(int width, std::int64_t value)
{
    // Up to 16 bits the number goes out signed, so -1 is written as "-1"; wider values go out as
    // unsigned words.
    if (width <= 16)
        return QZVFormat("%d", int(std::int32_t(std::uint32_t(value))));
    if (width <= 32)
        return QZVFormat("%u,%u", Word(value, 0), Word(value, 1));
    return QZVFormat("%u,%u,%u,%u", Word(value, 0), Word(value, 1), Word(value, 2), Word(value, 3));
}

std::string ReleasedText(int width)
{
    // One "d" for each word that ValueText would write, so a released channel sends as many fields
    // as a forced one.
    return width <= 16 ? "d" : width <= 32 ? "d,d" : "d,d,d,d";
}

} // namespace

CQZVDownloadEngine::CQZVDownloadEngine() : CQZVModuleSequencer(256, 0)
{
    // The states' lambdas hold this, so the engine must stay at its address once they are defined.
    DefineTerminalStates();
    DefineModuleStates();
    DefineEndStates();
}

CQZVDownloadEngine::~CQZVDownloadEngine()
{
    // OnFailed gives the busy count back only after a cancel, so a run that ended in failure can
    // still hold it here.
    ReleaseBusy();
}

void CQZVDownloadEngine::Start(HWND replyWindow)
{
    // Some writes need the terminal unlocked. Adding the bit before the first step makes the
    // states 6041 to 6044 run; without it they are all skipped.
    if (m_operationMask & QZVOp::DownNeedsWriteAccess)
        m_operationMask |= QZVOp::WriteAccess;
    m_replyWindow = replyWindow;
    m_outcome = 0;
    m_state = kStateStart;
    Step(InEnter);
}

void CQZVDownloadEngine::OnStart()
{
    SetStatus({});
    SetProgressValue(0);
    // -1 makes 6050 ask for the start state before it writes anything, and in the range fields it
    // means that no parameter range has been written yet.
    m_startPhase = -1;
    m_lastRangeByte = -1;
    m_lastRangeLength = -1;
    AddBusy();
    m_state = 6046;
    Step(InEnter);
}

void CQZVDownloadEngine::OnFailed(int input)
{
    // m_outcome is 0 while running, 1 when done, -1 after a failure and -2 after a cancel.
    if (input == InCancel) {
        m_outcome = -2;
        ReleaseBusy();
        if (m_view)
            m_view->DownloadEnded(CQZVSequencerView::End::Cancelled);
        return;
    }
    m_outcome = -1;
    if (m_view)
        m_view->DownloadEnded(CQZVSequencerView::End::Failed);
}

void CQZVDownloadEngine::OnDone(int)
{
    m_outcome = 1;
    ReleaseBusy();
    if (m_view)
        m_view->DownloadEnded(CQZVSequencerView::End::Done);
}

void CQZVDownloadEngine::DefineTerminalStates()
{
    // A reply that is not accepted sends the same command again, up to the state's limit.
    auto written = [](int next) {
        return [next](const std::string &r) { return Accepted(r) ? next : kResend; };
    };
    // An index from 0 to 47 clears one module's table, any other the whole terminal's: 5 gives
    // "FEC5", while -1 and 48 both give "FEC".
    auto tableTarget = [this](const char *all, const char *one) {
        return [this, all, one] {
            return m_moduleIndex >= 0 && m_moduleIndex <= 47 ? QZVFormat(one, m_moduleIndex) : std::string(all);
        };
    };
    const int limit = 4;
    // A terminal-wide write: sent when the mask asks for it, then on to next once the terminal
    // has taken it.
    auto write = [this, written](OperationMask bit, const char *status, std::function<std::string()> command,
                                 int next) {
        // Commands are passed as functions and built when the state sends, so they see members
        // that an earlier state has changed.
        return StateDef{.enter = [this, bit, next] { return Mask(bit) ? kRun : next; },
                        .status = Text(status),
                        .command = std::move(command),
                        .reply = written(next),
                        .limit = limit};
    };
    // The write-access check asks questions the terminal answers with 1 for yes.
    auto accessQuestion = [this](const char *status, std::function<std::string()> command,
                                 std::function<int(bool yes)> answered) {
        return StateDef{.enter = [this] { return Mask(QZVOp::WriteAccess) ? kRun : 6015; },
                        .status = Text(status),
                        .command = std::move(command),
                        .reply = [answered](const std::string &r) {
                            std::int64_t v;
                            // A reply without a number settles nothing and is asked again; any
                            // number other than 1 counts as no.
                            if (!FirstNumber(r, v))
                                return kResend;
                            return answered(v == 1);
                        },
                        .limit = limit};
    };

    // The new password is sent twice after the old one. This comes before the access check, which
    // may replace m_oldPassword with what the user enters.
    Define(6046, write(QZVOp::DownPasswordChange, "Passwort \xE4ndern",
                       [this] { return "PW=" + m_oldPassword + "," + m_newPassword + "," + m_newPassword; }, 6045));
    Define(6045, write(QZVOp::DownLock, "Schreibzugriff verhindern", Text("BS=0"), 6041));
    // Yes goes straight to 6015, past the password states. On no, the user must confirm; without a
    // view nobody can, so the run is cancelled.
    Define(6041, accessQuestion("Schreibzugriff zugelassen?", Text("BS"), [this](bool yes) {
               if (yes)
                   return 6015;
               return m_view && m_view->ConfirmWrite() ? 6042 : kCancel;
           }));
    // Yes leads to 6044 without asking the user. Otherwise the entered password is kept in
    // m_oldPassword, which the command of 6043 reads; an empty entry stands for the default
    // password.
    Define(6042, accessQuestion("Passwort vorhanden?", Text("PW"), [this](bool yes) {
               if (yes)
                   return 6044;
               std::string entered;
               if (!m_view || !m_view->AskPassword(entered))
                   return kCancel;
               m_oldPassword = entered.empty() ? QZVDefaultTerminalPassword() : entered;
               return 6043;
           }));
    // A wrong password is shown once and ends the run; there is no second try within the same run.
    Define(6043, accessQuestion("Passwort korrekt?", [this] { return "PW=" + m_oldPassword; }, [this](bool yes) {
               if (yes)
                   return 6044;
               if (m_view)
                   m_view->ShowWrongPassword();
               return kCancel;
           }));
    StateDef allowWrite = write(QZVOp::WriteAccess, "Schreibzugriff zulassen", Text("BS=1"), 6015);
    allowWrite.repeatStatus = [](int n) { return QZVFormat("Schreibzugriff zulass (%d)", n); };
    Define(6044, std::move(allowWrite));
    // From here each state names the next one whether it writes or is skipped, so the order of the
    // terminal-wide writes is fixed by these numbers and not by the mask.
    Define(6015, write(QZVOp::ForceMode, "Force-Mode \xE4ndern", [this] { return QZVFormat("FE=%d", m_forceMode); }, 6026));
    Define(6026, write(QZVOp::IdleMode, "Idle-Mode \xE4ndern", [this] { return QZVFormat("FI=%d", m_idleMode); }, 6029));
    Define(6029, write(QZVOp::DownFailSafeMode, "Failsafe-Mode \xE4ndern",
                       [this] { return QZVFormat("FS=%d", m_failSafeMode); }, 6016));
    Define(6016, write(QZVOp::DownClearForce, "Force-Tabelle l\xF6schen", tableTarget("FEC", "FEC%d"), 6027));
    Define(6027, write(QZVOp::DownClearIdle, "Idle-Tabelle l\xF6schen", tableTarget("FIC", "FIC%d"), 6030));
    Define(6030, write(QZVOp::DownClearFailSafe, "Failsafe-Tabelle l\xF6schen", tableTarget("FSC", "FSC%d"), 6017));
    Define(6017, write(QZVOp::Trace, "Trace-Tabelle l\xF6schen", Text("TC"), 6021));
    Define(6021, {.enter = [this] {
                      if (Mask(QZVOp::TraceSettings))
                          return kRun;
                      // 6013 counts on from whatever m_position holds, so both ways into it, this
                      // skip and the reply of 6023, set it to 0.
                      m_position = 0;
                      return 6013;
                  },
                  .status = Text("Trace-Mode schreiben"),
                  .command = [this] { return QZVFormat("TM=%d", m_traceMode & 0xFF); },
                  .reply = written(6022),
                  .limit = limit});
    // 6022 and 6023 have no enter of their own: they are reached only through 6021, whose mask bit
    // decides for all three trace writes.
    Define(6022, {.status = Text("Trace-Trigger schreiben"),
                  .command = [this] { return QZVFormat("TT=%d", m_traceTrigger); },
                  .reply = written(6023),
                  .limit = limit});
    Define(6023, {.status = Text("Trace-Defininionen schreiben"),
                  .repeatStatus = [](int n) { return QZVFormat("Trace-Definitionen schreiben (%d)", n); },
                  .command = [this] {
                      // The first and third value go out as signed bytes, so a stored 255 is sent
                      // as -1; the middle one is sent as it stands.
                      return QZVFormat("TD=%d,%d,%d", int(std::int8_t(m_traceDefinitions[0])), m_traceDefinitions[1],
                                       int(std::int8_t(m_traceDefinitions[2])));
                  },
                  .reply = [this](const std::string &r) {
                      if (!Accepted(r))
                          return kResend;
                      m_position = 0;
                      return 6013;
                  },
                  .limit = limit});
    // Re-enters itself for parameters 0 to 7. m_position moves only after an accepted reply, so a
    // resend repeats the same parameter.
    Define(6013, {.enter = [this] { return Mask(QZVOp::SystemParams) && m_position < 8 ? kRun : 6001; },
                  .status = [this] { return QZVFormat("%d.Systemparameter schreiben", m_position + 1); },
                  .command = [this] { return QZVFormat("PS%d.0.8=%d", m_position, m_systemParams[m_position]); },
                  .reply = [this](const std::string &r) {
                      if (!Accepted(r))
                          return kResend;
                      ++m_position;
                      return 6013;
                  },
                  .limit = kPollLimit});
    Define(6001, {.enter = [this] {
                      // A negative index means that no module is written, 0 to 47 means that one
                      // module, and anything above means every slot that has a record.
                      if (m_moduleIndex < 0)
                          return 6050;
                      if (m_moduleIndex > 47) {
                          m_moduleCount = 0;
                          for (ModuleRecord *rec : m_modules)
                              m_moduleCount += rec ? 1 : 0;
                          m_slot = 0;
                      } else {
                          m_moduleCount = 1;
                          m_slot = m_moduleIndex;
                      }
                      // Leaving here for an empty list also protects the division below.
                      if (m_moduleCount == 0)
                          return 6050;
                      m_remaining = m_moduleCount;
                      // Whole percent, rounded down: three modules step by 33 and the bar ends at
                      // 99.
                      m_progressStep = 100 / m_moduleCount;
                      m_progress = 0;
                      return 6002;
                  }});
}

// Puts the next parameter command into m_itemCommand and returns false when nothing is left.
// m_chunk tells the reply of 6006 how to move on: the words sent for a small image, 0 for a large
// one, where only m_itemNumber counts.
bool CQZVDownloadEngine::PrepareParameterWrite()
{
    ModuleRecord *rec = Rec();
    if (rec->paramBytes <= 12) {
        // The small image in one command: 16-bit little-endian words from the position on.
        std::string command = QZVFormat("PI%d.%d.0.%d=", m_slot, m_position, (rec->paramBytes - m_position) * 8);
        int words = 0;
        for (int w = 0; words < 13; ++w) {
            const int at = m_position + 2 * w;
            if (at >= rec->paramBytes)
                break;
            // With an odd size the last word takes its high byte from behind the image's used
            // part, as long as the array reaches that far.
            const unsigned word = rec->paramImage[at] | (at + 1 < kParamImageSize ? rec->paramImage[at + 1] << 8 : 0);
            command += QZVFormat("%u", word);
            ++words;
            if (rec->paramBytes - 2 * w - m_position > 2 && words < 13)
                command += ',';
            else
                break;
        }
        m_chunk = words;
        m_itemCommand = command;
        return true;
    }
    // A large image item by item, from the catalogue or from the record's own descriptions.
    m_chunk = 0;
    for (;;) {
        ParamItem *item = nullptr;
        bool owned = false;
        // An item parsed from the catalogue belongs to this function and must be freed; one from
        // the record stays the record's. Item numbers start at 1 in both cases.
        if (rec->catalogIndex >= 0) {
            const std::string text = GetModuleParamEntry(rec->catalogIndex, m_itemNumber);
            if (text.empty())
                return false;
            item = ParseParamItem(text.c_str(), nullptr);
            owned = true;
            if (!item) {
                ++m_itemNumber; // an entry the catalogue cannot describe is passed over
                continue;
            }
        } else {
            if (m_itemNumber > rec->paramItemCount || !rec->paramItems)
                return false;
            item = &rec->paramItems[m_itemNumber - 1];
        }
        // The three fields are copied out because a catalogue item is freed right after, before
        // they are used.
        const int byte = item->byteOffset, bit = item->bitOffset, width = item->bitWidth;
        if (owned)
            FreeParamItem(item);
        // Items that start inside the range written last are already covered. After an item of up
        // to 8 bits at byte 4, a second one at byte 4 is skipped. Only one range is remembered, so
        // this works for items that follow each other.
        if (m_lastRangeByte >= 0 && byte >= m_lastRangeByte && byte < m_lastRangeByte + m_lastRangeLength) {
            ++m_itemNumber;
            continue;
        }
        std::int64_t value = 0;
        if (!ExtractImageValue(2, byte, bit, width, rec->paramImage, nullptr, &value)) {
            ++m_itemNumber; // not inside the image: nothing to write
            continue;
        }
        m_lastRangeByte = byte;
        m_lastRangeLength = (width + 7) / 8;
        // Small items send their whole byte from the image, not only their own bits, so neighbours
        // in that byte are written along with them.
        if (width <= 8)
            m_itemCommand = QZVFormat("PI%d.%d.0.8=%u", m_slot, byte, unsigned(rec->paramImage[byte]));
        else if (width <= 16)
            m_itemCommand = QZVFormat("PI%d.%d.%d.%d=%u", m_slot, byte, bit, width, unsigned(value & 0xFFFF));
        else if (width <= 32)
            m_itemCommand = QZVFormat("PI%d.%d.%d.%d=%u,%u", m_slot, byte, bit, width, Word(value, 0), Word(value, 1));
        else
            m_itemCommand = QZVFormat("PI%d.%d.%d.%d=%u,%u,%u,%u", m_slot, byte, bit, width, Word(value, 0),
                                      Word(value, 1), Word(value, 2), Word(value, 3));
        // m_itemNumber still points at the item being sent; the reply of 6006 moves it on once the
        // terminal has accepted.
        return true;
    }
}

// Builds one force write and leaves its bit count in m_bitRun. For mask 0xC and value 0x4, three
// calls cover the channel: bits 0 and 1 released, bits 2 and 3 set to 1, and bits 4 to 31
// released.
std::string CQZVDownloadEngine::ForceCommand()
{
    const ChannelEntry &e = WalkEntry(m_channel);
    const int n = WalkSideNumber(m_channel);
    const char *kind = WalkIsOutput(m_channel) ? "FA" : "FE";
    if (IsBitwiseForce(m_channel) && e.forceMask != 0) {
        const bool forced = (e.forceMask >> m_bit) & 1;
        // The run grows while the mask bits equal the first one, so each command is either all
        // forced or all released.
        m_bitRun = 1;
        while (m_bit + m_bitRun <= 31 && (((e.forceMask >> (m_bit + m_bitRun)) & 1) != 0) == forced)
            ++m_bitRun;
        if (forced) {
            // The mask is built in 64 bits, since a run can be 32 bits long and a 32-bit shift by
            // 32 is undefined.
            const std::uint64_t bits = (std::uint64_t(e.forceValue) >> m_bit) & ((std::uint64_t(1) << m_bitRun) - 1);
            return QZVFormat("%s%d.%d.%d.%d=%d", kind, m_slot, 2, m_bit, m_bitRun, int(bits));
        }
        return QZVFormat("%s%d.%d.%d.%d=d", kind, m_slot, 2, m_bit, m_bitRun);
    }
    // A run of 0 tells the reply of 6014 that the whole channel is done. A bitwise channel with an
    // empty mask comes here as well.
    m_bitRun = 0;
    const std::string value = e.forced ? ValueText(e.bits, e.forceValue) : ReleasedText(e.bits);
    return QZVFormat("%s%d.%d=", kind, m_slot, n) + value;
}

void CQZVDownloadEngine::DefineModuleStates()
{
    Define(6002, {.enter = [this] {
                      // Empty slots are passed over before the end test. The bound is checked
                      // first, so slot 48 is never looked up.
                      while (m_slot < 48 && !m_modules[m_slot])
                          ++m_slot;
                      if (const int end = WalkEnd(47, m_moduleCount, 4604, 4601, 6048); end != kRun)
                          return end;
                      // Restarts the counter objects for every module; otherwise a second counter
                      // module would find the channel already past 1 and be skipped.
                      m_counterObject = 2;
                      m_counterChannel = 0;
                      return 6053;
                  }});
    // Sends one object at a time. Any reply leads to 6054, because whether the module took the
    // object shows only when polling there.
    Define(6053, {.enter = [this] {
                      return Rec()->typeCode == 183 && Mask(QZVOp::DownCounterObjects) && m_counterChannel <= 1 ? kRun
                                                                                                                 : 6005;
                  },
                  .status = [this] { return QZVFormat("%d Objekt Z\xE4hler-Modul setzen", m_counterObject); },
                  .repeatStatus = [this](int n) {
                      return QZVFormat("%d Objekt in Z\xE4hler-Modul setzen (%d)", m_counterObject, n);
                  },
                  .command = [this] {
                      std::string hex;
                      TwoChannelModule(Rec()).FormatExtendedHex(hex, m_counterChannel, 1831999 + m_counterObject);
                      return QZVFormat("BT2=%d,SO%d,%X=", m_slot, m_counterChannel, unsigned(m_counterObject)) + hex;
                  },
                  .reply = [](const std::string &) { return 6054; },
                  .limitReached = [] { return kClose; },
                  .limit = 3});
    Define(6054, {.enter = [this] {
                      AddLog(QZVFormat("%d Objekt in Z\xE4hler-Modul setzen", m_counterObject));
                      return kRun;
                  },
                  .command = [] { return std::string("BR2"); },
                  .reply = [this](const std::string &r) {
                      int busy = -1, second = 0;
                      unsigned third = 0;
                      // The write is finished only when all three fields can be read and the first
                      // is 0; anything else polls again.
                      if (std::sscanf(r.c_str(), "=%d,%d,%X:", &busy, &second, &third) != 3 || busy != 0)
                          return kRepeatPoll;
                      // Objects 2 to 12 are written for channel 0 and then for channel 1, which
                      // makes 22 writes per module.
                      if (++m_counterObject > 12) {
                          ++m_counterChannel;
                          m_counterObject = 2;
                      }
                      return 6053;
                  },
                  .limitReached = [] { return kClose; },
                  .limit = kPollLimit,
                  .poll = true});
    Define(6005, ParamByteCountState(
                     [this] {
                         m_channel = 0;
                         m_bit = 0;
                         return 6014;
                     },
                     [this] {
                         m_chunk = 0;
                         m_itemNumber = 1;
                         // The range remembered from the module before would make
                         // PrepareParameterWrite skip items at the same bytes of this one.
                         m_lastRangeByte = -1;
                         m_lastRangeLength = -1;
                         return 6006;
                     },
                     4));
    Define(6006, {.enter = [this] {
                      // The order of the tests matters: the command is prepared only when
                      // parameters are wanted and the position is still inside the image, and it
                      // must exist before the state sends.
                      if (Mask(QZVOp::Parameters) && m_position < Rec()->paramBytes && PrepareParameterWrite())
                          return kRun;
                      m_channel = 0;
                      m_bit = 0;
                      return 6014;
                  },
                  .status = [this] {
                      const int n = Rec()->paramBytes <= 12 ? m_position + 1 : m_itemNumber;
                      return QZVFormat("#%d: %d.Parameter schreiben", m_slot, n);
                  },
                  .repeatStatus = [this](int send) {
                      const int n = Rec()->paramBytes <= 12 ? m_position + 1 : m_itemNumber;
                      return QZVFormat("#%d: %d.Parameter schreiben (%d)", m_slot, n, send);
                  },
                  .command = [this] { return m_itemCommand; },
                  .reply = [this](const std::string &r) {
                      if (!Accepted(r))
                          return kResend;
                      // A small image moves by two bytes per word sent. For a large one m_chunk is
                      // 0, so the position stays and the item number alone moves on.
                      m_position += 2 * m_chunk;
                      ++m_itemNumber;
                      return 6006;
                  },
                  .limit = 6});
    Define(6014, {.enter = [this] {
                      if (Mask(QZVOp::ForceTable) && m_channel < ChannelCount())
                          return kRun;
                      m_channel = 0;
                      return 6025;
                  },
                  .status = [this] {
                      return ForceTableStatus("\xE4ndern", IsBitwiseForce(m_channel) && WalkEntry(m_channel).forceMask != 0);
                  },
                  .command = [this] { return ForceCommand(); },
                  .reply = [this](const std::string &r) {
                      if (!Accepted(r))
                          return kResend;
                      // A bitwise channel stays current until its runs have passed bit 31; only
                      // then do the bit position and the channel move on together.
                      if (m_bitRun > 0) {
                          m_bit += m_bitRun;
                          if (m_bit <= 31)
                              return 6014;
                      }
                      m_bit = 0;
                      ++m_channel;
                      return 6014;
                  },
                  .limit = 6});

    // A write accepted: on to the next channel in the same state.
    auto nextChannel = [this](int self) {
        // Returns to the same state, whose enter tests m_channel against the count and leaves once
        // all channels are written.
        return [this, self](const std::string &r) {
            if (!Accepted(r))
                return kResend;
            ++m_channel;
            return self;
        };
    };
    auto tableState = [this](bool idle) {
        return [this, idle] {
            ModuleRecord *rec = Rec();
            // The table holds the inputs first, while m_channel counts outputs only: with 4
            // inputs, output 1 is entry 5. The command still carries the output number.
            const ChannelEntry &e = rec->channelTable[rec->inputCount + m_channel];
            const bool valid = idle ? e.idleValid : e.failSafeValid;
            const std::int64_t value = idle ? e.idleValue : e.failSafeValue;
            return QZVFormat(idle ? "FI%d.%d=" : "FS%d.%d=", m_slot, m_channel) + (valid ? ValueText(e.bits, value) : "d");
        };
    };
    Define(6025, {.enter = [this] {
                      if (Mask(QZVOp::IdleTable) && Rec()->channelTable && m_channel < Rec()->outputCount)
                          return kRun;
                      m_channel = 0;
                      return 6028;
                  },
                  .status = [this] { return QZVFormat("#%d: Idle-Mode-Tabelle (Kanal %d) \xE4ndern", m_slot, m_channel); },
                  .command = tableState(true),
                  .reply = nextChannel(6025),
                  .limit = 6});
    Define(6028, {.enter = [this] {
                      if (Mask(QZVOp::DownFailSafeTable) && Rec()->channelTable && m_channel < Rec()->outputCount)
                          return kRun;
                      // The last table of the module is finished, or was not wanted, so the module
                      // is closed here. From this point m_slot names the next slot, which is why
                      // 6047 works with m_moduleIndex instead.
                      m_progress += m_progressStep;
                      SetProgressValue(m_progress);
                      ++m_slot;
                      --m_remaining;
                      m_channel = 0;
                      return 6047;
                  },
                  .status = [this] { return QZVFormat("#%d: Failsafe-Tabelle (Kanal %d) \xE4ndern", m_slot, m_channel); },
                  .command = tableState(false),
                  .reply = nextChannel(6028),
                  .limit = 6});
    Define(6047, {.enter = [this] {
                      // Counters are reset only when a single module was chosen; for a
                      // whole-terminal download rec is null and the loop goes on at 6002.
                      ModuleRecord *rec = m_moduleIndex >= 0 && m_moduleIndex <= 47 ? m_modules[m_moduleIndex] : nullptr;
                      if (!rec || !Mask(QZVOp::DownResetCounters) || !rec->counterTable)
                          return 6002;
                      while (m_channel < rec->counterCount && !rec->counterTable[m_channel].forced)
                          ++m_channel; // only the marked counters are reset
                      return m_channel < rec->counterCount ? kRun : 6002;
                  },
                  .status = [this] {
                      return QZVFormat("#%d: Condition-Counter (Kanal %d) zur\xFC" "cksetzen", m_moduleIndex, m_channel);
                  },
                  .command = [this] { return QZVFormat("QCR%d.%d", m_moduleIndex, m_channel); },
                  .reply = nextChannel(6047),
                  .limit = 4});
}

// After the module loop, 6048 and 6049 handle the teach of a single module of type 195, and 6050
// closes each successful run. With no module to write, the chain jumps to 6050 directly.
void CQZVDownloadEngine::DefineEndStates()
{
    auto teachSlotText = [this](const char *format) {
        return [this, format] { return QZVFormat(format, m_moduleIndex); };
    };
    Define(6048, {.enter = [this] {
                      ModuleRecord *rec = m_moduleIndex >= 0 && m_moduleIndex <= 47 ? m_modules[m_moduleIndex] : nullptr;
                      // Clears the result of an earlier run, even when the teach is then skipped.
                      m_pollResult = 0;
                      return rec && rec->typeCode == 195 && Mask(QZVOp::DownKvrTeach) ? kRun : 6050;
                  },
                  .status = teachSlotText("#%d: KVR teach senden"),
                  .repeatStatus = [this](int n) { return QZVFormat("#%d: KVR teach senden(%d)", m_moduleIndex, n); },
                  .command = [this] { return QZVFormat("BT2=%d,SB", m_moduleIndex); },
                  .reply = [](const std::string &r) { return Accepted(r) ? 6049 : kResend; },
                  .limit = 4});
    Define(6049, {.status = teachSlotText("#%d: KVR teach empfangen"),
                  .repeatStatus = [this](int n) { return QZVFormat("#%d: KVR teach empfangen(%d)", m_moduleIndex, n); },
                  .command = [] { return std::string("BR2"); },
                  .reply = [this](const std::string &r) {
                      std::int64_t v;
                      // An answer without a number says nothing about the teach: poll again.
                      if (!NumberAfterEquals(r, v))
                          return kRepeatPoll;
                      // 0 ends the teach, 128 polls again, and any other number fails the run.
                      m_pollResult = int(v);
                      if (m_pollResult == 0)
                          return 6050;
                      if (m_pollResult == 128)
                          return kRepeatPoll;
                      return kFail;
                  },
                  .limitReached = [] { return kClose; },
                  .limit = kPollLimit,
                  .poll = true});
    Define(6050, {.status = [this] { return QZVFormat("#%d: Systemstart abfragen/setzen", m_slot); },
                  .repeatStatus = [this](int n) { return QZVFormat("#%d: Systemstart abfragen/setzen(%d)", m_slot, n); },
                  .command = [this] {
                      // The phase picks the command at the moment of sending: -1 asks, 0 and 1 are
                      // written.
                      return m_startPhase < 0 ? std::string("PG2.6") : QZVFormat("PG2.6=%d", m_startPhase);
                  },
                  .reply = [this](const std::string &r) {
                      if (m_startPhase < 0) {
                          std::int64_t v;
                          // Only 0 and 1 are valid answers. With 0 nothing has to be written, and
                          // the run goes straight on to the final status.
                          if (!FirstNumber(r, v) || v > 1 || v < 0)
                              return kResend;
                          if (v == 1) {
                              // Writing 0 and then 1 restarts the terminal's system.
                              m_startPhase = 0;
                              return kResendFresh;
                          }
                      } else if (!Accepted(r)) {
                          return kResend;
                      } else if (m_startPhase == 0) {
                          // Reached only after the 0 was accepted; the 1 follows from the same
                          // state, and its acceptance falls through to the end.
                          m_startPhase = 1;
                          return kResendFresh;
                      }
                      SetStatus(String(4605));
                      return kStateDone;
                  },
                  .limit = 4});
}
