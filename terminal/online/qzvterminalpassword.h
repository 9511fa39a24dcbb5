#pragma once
// The default terminal password: what an empty password entry stands for and what the upload's
// probe sends. A setting of the terminal tool (PREFERENCES/QZV_DEFAULT_PASSWORD), 7391 when unset.

#include <string>

std::string QZVDefaultTerminalPassword();
void QZVSetDefaultTerminalPassword(const std::string &password);
