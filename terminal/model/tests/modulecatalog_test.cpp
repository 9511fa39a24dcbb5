/*
 * Checks how catalogue keys are found, cached, defaulted and limited. Tests either use the shipped
 * catalogue that the fixture selects or write a small one into a temporary folder, select it, and
 * then query it through the free functions. The selected catalogue and the supplement are shared
 * state behind those functions, so a query answers for whichever file was chosen last. Expected
 * indexes and texts for the shipped catalogue are tied to its contents and must change with it.
 */
#include "configfixture.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Replaces the whole file, and closes it when f goes out of scope, so the text is on disk before
// the catalogue is selected. A failed open ends only this helper; the calling test is marked
// failed but runs on.
void writeFile(const QString &path, const std::string &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.data(), qint64(text.size()));
}

// A catalogue folder of its own: <dir>/QZV/QZV_<lang>.INI for each given language.
class OwnCatalogue
{
public:
    // The folder must exist before add, because opening a file for writing does not create its
    // directories. The temporary folder goes away with the object.
    OwnCatalogue() { QDir(m_dir.path()).mkpath(QStringLiteral("QZV")); }
    // Adding the same language again overwrites its file, which the caching test relies on.
    void add(const std::string &language, const std::string &text)
    {
        writeFile(m_dir.path() + QStringLiteral("/QZV/QZV_") + QString::fromStdString(language) + ".INI", text);
    }
    // Writing a file selects nothing: the queries see it only after this call. The default version
    // is 1.30 here, not the 4.20 of the shipped catalogue.
    int use(const std::string &language, int status = 0, const std::string &version = "1.30")
    {
        return SetCatalogFile(m_dir.path().toStdString(), "QZV", language, status, version);
    }
    std::string path(const std::string &name) const { return m_dir.path().toStdString() + "/QZV/" + name; }

private:
    QTemporaryDir m_dir;
};

} // namespace

using ModuleCatalogTest = ConfigTest;

// A language is passed over in favour of GB both when its file is missing and when its system text
// is empty. Selection returns 1 in both cases, so the result does not tell which language was
// taken.
TEST_F(ModuleCatalogTest, LanguageFallsBackToGB)
{
    // The shipped German file has an empty system text.
    EXPECT_EQ(configfixture::UseShippedCatalog("DE"), 1);
    EXPECT_NE(GetCatalogFilePath().find("QZV_GB.INI"), std::string::npos);
    EXPECT_EQ(GetModuleText(0), "QZV-DP - PROFIBUS DP bus node");

    OwnCatalogue own;
    own.add("FR", "[System]\r\nText=Terminal QZV\r\n[Module0]\r\nText=Noeud\r\n");
    own.add("GB", "[System]\r\nText=QZV terminal\r\n[Module0]\r\nText=Node\r\n");
    EXPECT_EQ(own.use("FR"), 1);
    EXPECT_EQ(GetModuleText(0), "Noeud");
    EXPECT_EQ(own.use("IT"), 1); // no file at all: GB
    EXPECT_EQ(GetModuleText(0), "Node");
    EXPECT_EQ(GetCatalogSystemText(), "QZV terminal");

    // With no GB file either, selection returns 0 and the previous catalogue no longer answers:
    // texts are empty, codes and indexes are -1, and the module count is its default of 100.
    OwnCatalogue none;
    EXPECT_EQ(none.use("IT"), 0);
    EXPECT_EQ(GetModuleText(0), "");
    EXPECT_EQ(GetModuleCode(0), -1);
    EXPECT_EQ(FindCatalogIndex(10, 0), -1);
    EXPECT_EQ(GetCatalogModuleCount(), 100);
}

// A miss is cached as well as a hit: the two lookups cost one read each, and the ten that follow
// cost none even though the file now has other answers for both keys.
TEST_F(ModuleCatalogTest, EveryKeyIsReadFromTheFileOnce)
{
    OwnCatalogue own;
    own.add("GB", "[System]\r\nText=T\r\n[Module3]\r\nText=First\r\n");
    own.use("GB");
    // The counter is compared with its value here because selecting the catalogue may already have
    // read keys.
    int before = GetCatalogFileReadCount();
    EXPECT_EQ(GetCatalogValue("Module3", "Text", "d"), "First");
    EXPECT_EQ(GetCatalogValue("Module3", "Missing", "dflt"), "dflt");
    EXPECT_EQ(GetCatalogFileReadCount(), before + 2);
    // The file changes underneath: the cache answers, the file is not read again.
    own.add("GB", "[System]\r\nText=T\r\n[Module3]\r\nText=Second\r\nMissing=now\r\n");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(GetCatalogValue("Module3", "Text", "d"), "First");
        EXPECT_EQ(GetCatalogValue("Module3", "Missing", "dflt"), "dflt");
    }
    EXPECT_EQ(GetCatalogFileReadCount(), before + 2);

    // The buffer form cuts the text to fit: four bytes hold "Fir" and the terminator, and the
    // result 3 counts the characters stored, not the length of "First".
    char buf[4];
    EXPECT_EQ(GetCatalogValue("Module3", "Text", "", buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "Fir");
}

// The order of sources is the catalogue file, then the texts set at run time, then the default.
// Parameter 1 therefore keeps its file text although a supplement was set, while 700 gets the
// supplement.
TEST_F(ModuleCatalogTest, SupplementIsAskedAfterTheFile)
{
    // [Param1] has a Text in the file; [Param700] has none.
    SetParamText(1, "from terminal");
    SetParamText(700, "terminal text");
    EXPECT_EQ(GetParamText(0, 1), "Input filter");
    EXPECT_EQ(GetParamText(0, 700), "terminal text");
    // With a channel letter the supplement is not asked.
    EXPECT_EQ(GetParamText('A', 700), "");
    EXPECT_EQ(GetParamText('A', 1), "Channel A input filter");
    // When neither source is used, the name is built from the channel letter and the number.
    EXPECT_EQ(GetParamTextOrName('C', 700, true), "ParamC700");

    SetParamFormat(700, "4");
    SetParamRange(700, "0 1-9");
    SetParamValueText(700, 3, "three");
    EXPECT_EQ(GetParamFormat(0, 700), 4);
    EXPECT_EQ(GetParamRange(0, 700), "0 1-9");
    EXPECT_EQ(GetParamValueText(0, 700, 3), "three");
    EXPECT_EQ(GetParamValueText(0, 1, 2), "20 ms");

    EXPECT_EQ(GetErrorText(1), "Short circuit");
    EXPECT_EQ(GetErrorText(77), "");
    SetErrorText(77, "Terminal error");
    EXPECT_EQ(GetErrorText(77), "Terminal error");
    // A null text removes the entry, so the lookup is empty again, as it was before the entry was
    // set.
    SetErrorText(77, nullptr);
    EXPECT_EQ(GetErrorText(77), "");

    SetChannelText(9, "Terminal channel");
    EXPECT_EQ(GetChannelText(9), "Terminal channel");

    // The supplement only adds its part to an information string: label and command format come
    // from the catalogue. String 3 gives no result at all.
    SetModuleInfoString(0, 1, "V2.13");
    auto info = GetModuleInfoString(0, 1);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->label, "Firmware");
    EXPECT_EQ(info->commandFormat, "QV%d");
    EXPECT_EQ(info->supplement, "V2.13");
    EXPECT_FALSE(GetModuleInfoString(0, 3));

    // Three null arguments are refused with false, and the entries set above are gone afterwards.
    EXPECT_FALSE(SetCatalogSupplement(nullptr, nullptr, nullptr));
    EXPECT_EQ(GetParamText(0, 700), "");
}

// Obsolete hides a module from that version on, so 1.30 hides it at 1.30 and 1.30.7 but not at
// 1.29. Minversion hides it below the given version. A module with Status 2 appears once the
// selected status is 2 or higher.
TEST_F(ModuleCatalogTest, HiddenModulesAreNotOffered)
{
    struct Case
    {
        int code;
        int status;
        const char *version;
        bool offered;
    };
    const Case cases[] = {
        {131, 0, "4.20", false}, // Status 2
        {131, 2, "4.20", true},  {131, 3, "4.20", true},
        {132, 0, "1.29", true},  // Obsolete 1.30
        {132, 0, "1.30", false}, {132, 0, "1.30.7", false},
        {134, 0, "1.30", true},  // Obsolete 1.31
        {133, 0, "1.30", false}, // Minversion 9.00
        {133, 0, "9.00", true},
    };
    for (const Case &c : cases) {
        configfixture::UseShippedCatalog("GB", c.status, c.version);
        EXPECT_EQ(FindCatalogIndex(c.code, 0) != -1, c.offered) << c.code << " " << c.version;
        // A hidden type code still yields a record, only without a catalogue index, so existing
        // configurations can hold such modules.
        ModuleRecord *rec = CreateModuleFromIds(c.code, 0, 1, 16, 0, 0);
        EXPECT_EQ(rec->catalogIndex != -1, c.offered);
        FreeModule(rec);
    }
}

// Modules are identified by type code and subcode together: 224 is found with subcode 4 but not
// with 0.
TEST_F(ModuleCatalogTest, IdentityAndExtendedRange)
{
    EXPECT_EQ(FindCatalogIndex(202, 0), 0);
    EXPECT_EQ(FindCatalogIndex(10, 31), 12);
    EXPECT_EQ(FindCatalogIndex(224, 4), 3);
    EXPECT_EQ(FindCatalogIndex(224, 0), -1);
    EXPECT_EQ(FindCatalogIndex(60, 0), 1050); // ExtendedModuleRange(1) = 1000, 1100
    int first = 0, end = 0;
    EXPECT_EQ(GetExtendedModuleRange(1, &first, &end), "KVR sub-modules");
    EXPECT_EQ(first, 1000);
    EXPECT_EQ(end, 1100);
    EXPECT_EQ(GetExtendedModuleRange(2, &first, &end), "");

    OwnCatalogue own;
    // ModuleCount is not a number, so the default 100 applies and section 99 is the last one it
    // covers. Section 1099 is reached only through the extended range.
    own.add("GB", "[System]\r\nText=T\r\n[Catalog]\r\nModuleCount=abc\r\n"
                  "ExtendedModuleRange(1)=1000, 1100, \"x\"\r\n[Module99]\r\nCode=5\r\n"
                  "[Module1100]\r\nCode=6\r\n[Module1099]\r\nCode=7\r\n");
    own.use("GB");
    EXPECT_EQ(GetCatalogModuleCount(), 100);
    EXPECT_EQ(FindCatalogIndex(5, 0), 99);
    EXPECT_EQ(FindCatalogIndex(7, 0), 1099);
    EXPECT_EQ(FindCatalogIndex(6, 0), -1); // the end is exclusive
}

// Counts and ranges that a catalogue claims are walked only as far as its module sections go.
TEST_F(ModuleCatalogTest, HugeCountsAndRangesWalkOnlyTheModulesThere)
{
    OwnCatalogue own;
    own.add("GB", "[System]\r\nText=T\r\n[Catalog]\r\nModuleCount=2000000000\r\n"
                  "ExtendedModuleRange(1)=-2147483648, 2147483647, \"all\"\r\n"
                  "[Module7]\r\nCode=5\r\n[module2000000001]\r\nCode=6\r\n[Module08]\r\nCode=8\r\n"
                  "[Module99999999999]\r\nCode=9\r\n");
    own.use("GB");
    EXPECT_EQ(GetCatalogModuleCount(), 2000000000);
    // Module 7 is listed twice because both the count and the range cover it, while 2000000001
    // lies beyond the count and comes from the range alone. Its lower-case section name matches
    // too. The number 99999999999 does not fit an int and is left out.
    EXPECT_EQ(GetCatalogModuleNumbers(), (std::vector<int>{7, 7, 2000000001}));
    EXPECT_EQ(FindCatalogIndex(5, 0), 7);
    EXPECT_EQ(FindCatalogIndex(6, 0), 2000000001);
    EXPECT_EQ(FindCatalogIndex(8, 0), -1); // "Module08" is not how module 8 is looked up
    EXPECT_EQ(FindCatalogIndex(9, 0), -1);
}

// Runs through the single-key getters on the shipped catalogue. The constants are catalogue
// indexes, not type codes.
TEST_F(ModuleCatalogTest, ModuleKeys)
{
    const int dp = 0, di = 10, base3 = 30;
    EXPECT_EQ(GetModuleDescriptionText(dp), "Bus node for PROFIBUS DP (QZV-DP-01)");
    EXPECT_EQ(GetModuleDescriptionText(34), "Drawn as a labelled frame");
    EXPECT_EQ(GetModuleVariantName(di, 2), "16 x 24V");
    EXPECT_EQ(GetModuleVariantName(di, 3), "");
    int bits = 0;
    EXPECT_EQ(GetModuleInputs(di, 2, &bits), 16);
    EXPECT_EQ(bits, 1);
    EXPECT_EQ(GetModuleOutputs(11, 2, &bits), 4);

    int pair[2] = {0, 0};
    EXPECT_EQ(GetCatalogGrid(pair), 1);
    EXPECT_EQ(pair[0], 40);
    // A missing key is reported by the return value 0, so callers must check it before using the
    // array.
    EXPECT_EQ(GetModuleAnchor(11, pair), 0); // no Anchor
    int rect[4] = {};
    EXPECT_EQ(GetModuleChild(base3, -1, rect), 1);
    EXPECT_EQ(rect[1], 82);
    EXPECT_EQ(GetModuleChild(base3, 2, rect), 0);
    EXPECT_EQ(CountLeftChildren(base3), 1);
    EXPECT_EQ(CountRightChildren(base3), 1);

    int in = 0, out = 0, align = -1;
    GetModuleMaxIO(2, &in, &out);
    EXPECT_EQ(in, 32);
    GetModuleMaxIO(di, &in, &out);
    EXPECT_EQ(in, 64);
    EXPECT_EQ(out, 64);
    GetModuleAlignIO(2, &align);
    EXPECT_EQ(align, 2);

    EXPECT_NE(GetModuleBitmapPath(di, 2).find("DI16.BMP"), std::string::npos);
    EXPECT_EQ(GetModuleBitmapPath(di, 7), ""); // neither Bitmap(7) nor Bitmap
    EXPECT_NE(GetModuleBitmapPath(11, 7).find("DO8.BMP"), std::string::npos); // Bitmap
    EXPECT_NE(GetModuleBitmapPath(11, 1).find("DO8.BMP"), std::string::npos);
    EXPECT_EQ(GetModuleBitmapPath(34, 1), "");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(GetSystemBitmapPath())));

    // Defaults are looked up for the module first and then for the system, which is why di gets
    // the system's byte while dp has its own.
    std::uint8_t eight[8];
    GetSysParamDefaults(dp, eight);
    EXPECT_EQ(eight[2], 0x21);
    GetSysParamDefaults(di, eight); // no module entry: the system's
    EXPECT_EQ(eight[2], 0x11);
    GetTraceDefaults(-1, eight);
    EXPECT_EQ(eight[1], 0x0a);
    std::uint8_t params[64];
    GetModuleParamDefaults(dp, params);
    EXPECT_EQ(params[0], 3);
    // Index -1 means no module, and the image then starts with 0 rather than keeping the 3 from
    // the call before.
    GetModuleParamDefaults(-1, params);
    EXPECT_EQ(params[0], 0);

    EXPECT_EQ(GetXdcSubIndexList(2), (std::vector<int>{1, 2, 5}));
    EXPECT_TRUE(GetXdcSubIndexList(di).empty());
    EXPECT_EQ(GetL5KStartupParam(2), 3);
    EXPECT_EQ(GetL5KStartupParam(di), 2147483647);
    EXPECT_FALSE(IsL5KFailSafe(dp));
    EXPECT_TRUE(IsL5KFailSafe(di));
    EXPECT_TRUE(IsModuleVirtualIO(1));

    auto cls = GetCatalogClass(1);
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls->name, "Digital modules");
    EXPECT_EQ(cls->firstClass, 10);
    EXPECT_FALSE(GetCatalogClass(9));
}

// The result counts the sub-modules without the base: 2 means that values[0] is the base plate and
// values[1] and values[2] are the modules on it, all as catalogue indexes. An undefined
// combination gives 0.
TEST_F(ModuleCatalogTest, ModuleCombinations)
{
    int values[48];
    std::string name;
    EXPECT_EQ(GetModuleDoubleSub(30, 2, values, name), 2);
    EXPECT_EQ(name, "Base plate with 16DI-N and 4DIO");
    EXPECT_EQ(values[0], 30);
    EXPECT_EQ(values[1], 12); // 10/31
    EXPECT_EQ(values[2], 13); // 22
    EXPECT_EQ(GetModuleDoubleSub(30, 3, values, name), 0);
}

// A missing Text_D and an empty one differ: the first falls back to another text, the second is
// taken as it stands and gives no diagnosis text.
TEST_F(ModuleCatalogTest, ChannelTexts)
{
    EXPECT_EQ(GetChannelDiagText(1), "Digital input"); // Text_D missing
    EXPECT_EQ(GetChannelDiagText(2), "Output");
    EXPECT_EQ(GetChannelDiagText(3), "");              // Text_D empty
    EXPECT_EQ(GetChannelDiagText(4), "Analogue output"); // "$_no_$"
    EXPECT_EQ(GetChannelFormat(1), 16);
    EXPECT_EQ(GetChannelFormat(99), 0);
    EXPECT_EQ(GetModuleChannelType(10, 129), 1);
    // The channel type is looked up by channel number, 129 here, and -1 means that the module
    // defines none for it.
    EXPECT_EQ(GetModuleChannelType(10, 150), -1);
}

// A damaged key must behave like an absent one and never stop the catalogue from loading or a
// record from being created.
TEST_F(ModuleCatalogTest, MalformedKeysGiveDefaults)
{
    OwnCatalogue own;
    own.add("GB", "[System]\r\nText=T\r\nGrid=40\r\nSysParamDefaults=zz\r\n"
                  "[Module0]\r\nCode=x12\r\nSubcode=\r\nChannels(1)=8, 1, 0, 0\r\nChannels(2)=\"v2\", 8\r\n"
                  "Child(1)=1, 2, 3\r\nMaxIO=\r\nClass=abc\r\nInfoString(1)=\"only label\"\r\n"
                  "DblSub(1)=10, 20\r\nParamBytes=-\r\n[Channel1]\r\nFormat=\r\n");
    own.use("GB");
    // The 7s show that a Grid with one number instead of two is refused whole: nothing is written,
    // not even the valid 40.
    int pair[2] = {7, 7};
    EXPECT_EQ(GetCatalogGrid(pair), 0);
    EXPECT_EQ(pair[0], 7);
    std::uint8_t eight[8];
    GetSysParamDefaults(0, eight);
    EXPECT_EQ(eight[0], 0);
    EXPECT_EQ(GetModuleCode(0), -1);
    EXPECT_EQ(GetModuleSubcode(0), 0);
    EXPECT_EQ(GetModuleVariantName(0, 1), "");
    EXPECT_EQ(GetModuleInputs(0, 2, nullptr), 0);
    // The variant name survives although its counts are incomplete, so a name alone does not prove
    // that the inputs and outputs are usable.
    EXPECT_EQ(GetModuleVariantName(0, 2), "v2");
    EXPECT_FALSE(HasModuleChild(0, 1));
    int in = 0, out = 0;
    GetModuleMaxIO(0, &in, &out);
    EXPECT_EQ(in, 64);
    EXPECT_EQ(GetModuleClass(0), -1);
    EXPECT_FALSE(GetModuleInfoString(0, 1));
    int values[48];
    std::string name;
    EXPECT_EQ(GetModuleDoubleSub(0, 1, values, name), 0);
    EXPECT_EQ(GetModuleParamBytes(0), 64);
    EXPECT_EQ(GetChannelFormat(1), 0);
    ModuleRecord *rec = CreateModule(0);
    EXPECT_EQ(rec->inputCount, 0);
    FreeModule(rec);
}

// The limit of seven is shared by both sides, and the left side is served first. With nine entries
// on each side the left takes all seven places and the right gets none.
TEST_F(ModuleCatalogTest, TooManyChildEntriesAreCapped)
{
    OwnCatalogue own;
    std::string text = "[System]\r\nText=T\r\n[Module0]\r\nCode=9\r\n";
    for (int k = 1; k <= 9; ++k)
        text += "Child(" + std::to_string(k) + ")=0, 0, 1, 1\r\nChild(-" + std::to_string(k) + ")=0, 0, 1, 1\r\n";
    own.add("GB", text);
    own.use("GB");
    EXPECT_EQ(CountLeftChildren(0), 7);
    EXPECT_EQ(CountRightChildren(0), 0); // coveredSlots holds seven records in all
}
