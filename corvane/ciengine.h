#pragma once
// The command-interpreter protocol engine: one command outstanding, a ring of 50 waiting behind it,
// echo and prompt detection, binary frames, replies posted as "JQX4CIWindowMsg" in atoms.

#include "platform/wintypes.h"

#include <string_view>

namespace plat {
class NamedMutex;
}

namespace corvane {

constexpr int kRingSize = 50;
constexpr int kCommandSize = 352;
constexpr int kEchoSize = 4100;
constexpr int kReplySize = 4100;
// Answer bytes kept per command; the rest is dropped.
constexpr int kReplyLimit = 4096;
constexpr int kProbeTimeoutMs = 1500;
constexpr BYTE kProbeByte = 0x14;
constexpr BYTE kNoAnswerByte = 0x01;

enum ReplyPhase { kPhaseProbe, kPhaseAwaitEcho, kPhaseAwaitAnswer };

// The engine's lock "JQX_4_00_CI_MUTEX" (recursive; its holder re-enters it).
plat::NamedMutex &engineMutex();

void ResetProtocolState();
bool IsOutstanding();
// The transport lost its far end (a serial line hung up): the outstanding and the queued requests
// get "connection lost", the transport counts as closed.
void ReportLineLost();
// Tells an open login dialog that its line is gone (hung up or closed by Disconnect), so that its
// search ends instead of waiting for an answer or a time-out that never comes.
void TellLoginLineClosed();

int QueueOrSendCommand(int echoLength, HWND window, DWORD thread, int userValue, const BYTE *command,
                       int commandLength, int timeoutMs, const BYTE *echo);
bool SendCIRequest(HWND window, DWORD thread, int userValue, const BYTE *command, int commandLength,
                   int timeoutMs, const BYTE *echo, int echoLength);
void SendNextQueued();

// Transports: add received answer bytes and parse (takes the lock). Serial appends; a UDP
// datagram replaces what a previous one left; it counts only when read from the current ports
// (CommandSocketGeneration when it was read).
void ReceiveSerialBytes(const BYTE *bytes, int count);
void ReceiveDatagram(const BYTE *bytes, int count, unsigned socketGeneration);
void ParseCIReply();

// The command timer's expiry, run on the loading thread.
void OnCommandTimeout();
// Started with the loading thread's objects; the timer's callback hands the expiry over to it.
void StartCommandTimer(int timeoutMs);
void StopCommandTimer();
void CommandTimerExpired(unsigned arming);

void PostCIReply(std::string_view text, WPARAM flags, HWND window, DWORD thread, int userValue);
void PostCIStatus(DWORD thread, int userValue, HWND window, WPARAM wParam);

BYTE CIChecksum(int count, const BYTE *bytes);
const char *ParseCINumber(const char *text, int *value);

int GetBinaryReceiveBuffer(void *buffer, int *length, int *address);

// Login support: the current request's target and the probe alternation.
HWND CurrentTargetWindow();
void ClearOutstanding();
void ClearCurrentRequest();
// A window that goes away (the login dialog) leaves nothing outstanding or queued behind it.
void AbandonRequestsOf(HWND window);
void SetProbeAlternation(bool on);

} // namespace corvane
