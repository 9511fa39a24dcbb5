/*
 * Moves a terminal document's system data and modules between the document and one INI section,
 * and builds the binary controller image. The IniFile versions do the work; the path versions load
 * the file, call them and, when writing, save the result. WriteModules discards the whole section,
 * SYS_DATA and TRACE_PARAMS included, so a caller that writes both must call WriteSystemData after
 * it. A slot's settings are spread over keys such as IO_5 and PARAM_5: IO_ creates the record and
 * the others fill it in.
 */
#include "terminal/model/qzvconfigfile.h"

#include "platform/safesave.h"
#include "terminal/model/messagetext.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/qzvkonfhelpers.h"

#include "appservices/shellhelpers.h"
#include "platform/privateprofile.h"

#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <vector>

const char *const kConfigSection = "YKVX_IO";

namespace {

// The program's time base: seconds since 1970 with the user's local bias.
std::int64_t (*g_clock)() = &GetCurrentTime64;

std::string key(const char *name, int slot)
{
    return name + std::to_string(slot);
}

// The value of a key when present.
bool readKey(const plat::IniFile &file, const std::string &name, std::string &value)
{
    if (!file.hasKey(kConfigSection, name))
        return false;
    value = file.get(kConfigSection, name);
    return true;
}

// The same for a block of settings, where an empty value says nothing and must not clear them.
bool readBlockKey(const plat::IniFile &file, const std::string &name, std::string &value)
{
    // A value of blanks and tabs is reported as absent, although value has then been overwritten.
    return readKey(file, name, value) && value.find_first_not_of(" \t") != std::string::npos;
}

} // namespace

void SetConfigFileClock(std::int64_t (*clock)())
{
    g_clock = clock ? clock : &GetCurrentTime64;
}

int ReadSystemData(CQZVKonfDoc &doc, const plat::IniFile &file)
{
    std::string value;
    if (readKey(file, "SYS_DATA", value)) {
        ParseHexBytes(doc.m_sysData, 8, value.c_str());
        // Clears bits 2 and 3 of the third byte, so 0xFF becomes 0xF3. WriteSystemData masks the
        // same bits, so they are neither taken from a file nor stored in one.
        doc.m_sysData[2] &= std::uint8_t(~0x0C);
    }
    if (readKey(file, "TRACE_PARAMS", value))
        ParseHexBytes(doc.m_traceParams, 8, value.c_str());
    return 1;
}

void WriteSystemData(CQZVKonfDoc &doc, plat::IniFile &file)
{
    // The mask is applied to the document itself, not to a copy, so saving can change m_sysData in
    // memory.
    doc.m_sysData[2] &= std::uint8_t(~0x0C);
    file.set(kConfigSection, "SYS_DATA", FormatHexBytes(doc.m_sysData, 8));
    file.set(kConfigSection, "TRACE_PARAMS", FormatHexBytes(doc.m_traceParams, 8));
}

int ReadModules(CQZVKonfDoc &doc, const plat::IniFile &file)
{
    CQZVDocServices &services = CQZVDocServices::instance();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        std::string value;
        // A slot without an IO_ key, or with one that does not parse, is skipped along with its
        // other keys and keeps the module the document already holds.
        if (!readKey(file, key("IO_", slot), value))
            continue;
        ModuleRecord *rec = ParseModuleRecord(value.c_str());
        if (!rec)
            continue;
        if (rec->iwWords > 0) {
            // A start word of -1 stands for none given; the type's default must be filled in
            // before the collision search, which needs the real range.
            if (rec->iwStart == -1)
                rec->iwStart = DefaultStartWord(rec->typeCode);
            int other = doc.FindInputCollision(-1, rec->iwStart, rec->iwWords);
            // A collision is only reported: the module is still taken, with its start word
            // unchanged.
            if (other != -1)
                services.showMessage(LoadMessageText(4057, {std::to_string(slot), std::to_string(other)}),
                                     QZVMsg::Ok);
        }
        if (rec->owWords > 0) {
            if (rec->owStart == -1)
                rec->owStart = DefaultStartWord(rec->typeCode);
            int other = doc.FindOutputCollision(-1, rec->owStart, rec->owWords);
            if (other != -1)
                services.showMessage(LoadMessageText(4056, {std::to_string(slot), std::to_string(other)}),
                                     QZVMsg::Ok);
        }
        // The keys from here on overlay the freshly parsed record; a missing one leaves what
        // ParseModuleRecord put there.
        if (readKey(file, key("PARAM_", slot), value))
            ParseHexBytes(rec->paramImage, kParamImageSize, value.c_str());
        // The older name first, so that CUSTOMPARAM wins when both are there.
        if (readBlockKey(file, key("EXTPARAM_", slot), value))
            ParseHexBytes(rec->customBlock, kCustomBlockSize, value.c_str());
        if (readBlockKey(file, key("CUSTOMPARAM_", slot), value))
            ParseHexBytes(rec->customBlock, kCustomBlockSize, value.c_str());
        if (readKey(file, key("KVR_", slot), value))
            ParseKvrIdents(rec->kvrTable, value.c_str());
        if (readKey(file, key("IDLE_", slot), value))
            ParseIdleValues(rec, value.c_str());
        if (readKey(file, key("FAIL_", slot), value))
            ParseFailSafeValues(rec, value.c_str());
        if (readKey(file, key("REV_", slot), value))
            ParseRevision(rec, value.c_str());
        // The old record is freed before its pointer is replaced; after SetModule the document
        // holds rec, so it must not be freed here.
        FreeModule(doc.GetModule(slot));
        doc.SetModule(slot, rec);
    }
    return 1;
}

std::string SlotsBeyondTheTerminal(const plat::IniFile &file)
{
    std::vector<long> slots;
    for (const std::string &name : file.keys(kConfigSection)) {
        // Accepts IO_ in either case followed by one to nine digits. The length limit of 12 keeps
        // the number at 999999999 or less, which fits a 32-bit long, so stol cannot throw.
        if (name.size() < 4 || name.size() > 12 || (name[0] != 'I' && name[0] != 'i') || (name[1] != 'O' && name[1] != 'o')
            || name[2] != '_' || name.find_first_not_of("0123456789", 3) != std::string::npos)
            continue;
        const long slot = std::stol(name.substr(3));
        std::string value;
        if (slot >= kSlotCount && readKey(file, name, value) && value.find_first_not_of(" \t") != std::string::npos)
            slots.push_back(slot);
    }
    std::sort(slots.begin(), slots.end());
    std::string text;
    for (long slot : slots)
        text += (text.empty() ? "" : ", ") + std::to_string(slot);
    return text;
}

void WriteModules(CQZVKonfDoc &doc, plat::IniFile &file)
{
    // The section is deleted and written anew at the end of the file, as the private-profile
    // functions do; its lines are collected first and stored in one go.
    file.removeSection(kConfigSection);
    std::vector<std::string> lines;
    lines.reserve(kSlotCount * 8 + 1);
    auto put = [&lines](const char *name, int slot, const std::string &value) {
        lines.push_back(key(name, slot) + "=" + value);
    };
    const bool online = IsOnlineMode();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const ModuleRecord *rec = doc.GetModule(slot);
        if (!rec)
            continue;
        put("IO_", slot, FormatModuleRecord(rec));
        put("PARAM_", slot, FormatHexBytes(rec->paramImage, kParamImageSize));
        if (rec->extraDataSize != 0)
            put("CUSTOMPARAM_", slot, FormatHexBytes(rec->customBlock, kCustomBlockSize));
        if (rec->typeCode == 195) {
            put("KVR_", slot, FormatKvrIdents(rec->kvrTable));
            // These four keys are written in online mode only, and ReadModules does not read them
            // back.
            if (online) {
                put("KVR_IN", slot, FormatKvrInBytes(rec->kvrTable));
                put("KVR_OUT", slot, FormatKvrOutBytes(rec->kvrTable));
                put("KVR_VALTAROSN", slot, FormatKvrOrderNumbers(rec->kvrTable));
                put("KVR_SN", slot, FormatKvrSerialNumbers(rec->kvrTable));
            }
        }
        put("IDLE_", slot, FormatIdleValues(rec));
        put("FAIL_", slot, FormatFailSafeValues(rec));
        put("REV_", slot, FormatRevision(rec));
    }
    // Keeps the low 32 bits as a signed number: a clock of 2147483648 is written as -2147483648.
    lines.push_back("Timestamp=" + std::to_string(std::int32_t(std::uint32_t(g_clock()))));
    file.replaceSection(kConfigSection, lines);
}

int ReadSystemData(CQZVKonfDoc &doc, const std::string &path)
{
    return ReadSystemData(doc, plat::IniFile(path));
}

bool WriteSystemData(CQZVKonfDoc &doc, const std::string &path)
{
    plat::IniFile file(path);
    WriteSystemData(doc, file);
    return file.saveAs(path);
}

int ReadModules(CQZVKonfDoc &doc, const std::string &path)
{
    return ReadModules(doc, plat::IniFile(path));
}

bool WriteModules(CQZVKonfDoc &doc, const std::string &path)
{
    plat::IniFile file(path);
    WriteModules(doc, file);
    return file.saveAs(path);
}

// The layout is 512 bytes of 0xFF, 608 zero bytes, system defaults from offset 1120, trace
// defaults from 1128, five single bytes from 1136 and the module's parameter defaults from 1141.
// With 64 parameter bytes the image is 1205 bytes long.
std::string BuildControllerImage()
{
    std::string image;
    image.append(512, char(0xFF));
    image.append(512 + 96, char(0));
    ModuleRecord *rec = CreateModuleFromIds(208, 0, 1, 8, 0, 0);
    int n = rec ? rec->catalogIndex : -1;
    std::uint8_t sys[8], trace[8];
    GetSysParamDefaults(n, sys);
    GetTraceDefaults(n, trace);
    image.append(reinterpret_cast<const char *>(sys), 8);
    image.append(reinterpret_cast<const char *>(trace), 8);
    int paramBytes = rec ? rec->paramBytes : 64;
    // The limit matches the defaults buffer below; a larger or negative count would make the
    // append read past it.
    if (paramBytes < 0 || paramBytes > kParamImageSize)
        paramBytes = kParamImageSize;
    image += char(1);
    image += char(208);
    image += char(rec ? rec->inputCount * rec->inputBits / 8 : 1);
    image += char(rec ? rec->outputCount * rec->outputBits / 8 : 0);
    image += char(paramBytes);
    std::uint8_t defaults[kParamImageSize];
    GetModuleParamDefaults(n, defaults);
    image.append(reinterpret_cast<const char *>(defaults), std::size_t(paramBytes));
    FreeModule(rec);
    return image;
}

bool WriteControllerImage(const std::string &path)
{
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed or short
    // write leaves an existing image untouched.
    QSaveFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::string image = BuildControllerImage();
    if (file.write(image.data(), qint64(image.size())) != qint64(image.size())) {
        file.cancelWriting();
        return false;
    }
    return plat::CommitSaveFile(file);
}
