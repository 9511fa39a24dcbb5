#pragma once
// The actual-nominal comparison without windows: which slots of an uploaded terminal differ from
// the document (and why), the texts of the list's module columns, and Apply, which takes the
// ticked actual modules and system settings into the document.

#include <cstdint>
#include <string>
#include <vector>

class CQZVKonfDoc;
struct ModuleRecord;
struct ParamItem;

// 1 when the values of every parameter item agree in the two parameter images. The items are the
// actual module's catalogue parameters, else the ones the terminal described for it.
int ModuleParametersEqual(ModuleRecord *actual, const ModuleRecord *nominal);
// The same for the first min(count, 31) system-parameter descriptions over two SYS_DATA blocks.
int SystemParametersEqual(const std::uint8_t *nominal, const std::uint8_t *actual, int count,
                          const ParamItem *descriptions);
// The same for the catalogue's trace definitions over two TRACE_PARAMS blocks.
int TraceParametersEqual(const std::uint8_t *nominal, const std::uint8_t *actual);

// One row of the comparison list: a slot or the system (-1).
struct QZVActNomRow
{
    int slot = -1;
    int editorKind = 0; // 10: the report can be opened; 0: a module is missing on one side
    std::string note;
    bool take = true;   // ticked
};

class CQZVActNomCompare
{
public:
    // actual: the 48 uploaded records, owned by the caller; a record that Apply hands to the
    // document is replaced by null there.
    CQZVActNomCompare(CQZVKonfDoc &doc, ModuleRecord **actual, const std::uint8_t *actualSysData,
                      const std::uint8_t *actualTraceParams, int descriptionCount, const ParamItem *descriptions);

    // The terminal's idle and fail-safe capability: without it those values are not compared.
    bool m_compareIdle = true;
    bool m_compareFailSafe = true;
    // Which of the actual settings Apply keeps (the check boxes "Use actual settings for...").
    bool m_takeParameters = true;
    bool m_takeMapping = true;
    bool m_takeIdleFailSafe = true;

    // The system row first (when system or trace parameters differ), then one row per slot.
    std::vector<QZVActNomRow> BuildRows() const;

    // Column texts of a module (empty for none).
    static std::string NominalText(const ModuleRecord *rec);
    static std::string ActualText(const ModuleRecord *rec);

    // Takes the rows whose take flag is set into the document; true when anything changed (the
    // document is then marked modified and its views updated). A slot whose actual module cannot
    // be inserted keeps its nominal module.
    bool Apply(const std::vector<QZVActNomRow> &rows);
    // Slots whose actual module the last Apply could not insert, and why (a sentence).
    const std::vector<int> &GetRefusedSlots() const { return m_refused; }
    std::string GetRefusedReason(int slot) const;

    CQZVKonfDoc &GetDocument() const { return m_doc; }
    ModuleRecord *GetActual(int slot) const;
    const std::uint8_t *GetActualSysData() const { return m_actualSysData; }
    const std::uint8_t *GetActualTraceParams() const { return m_actualTraceParams; }
    int GetDescriptionCount() const { return m_descriptionCount; }
    const ParamItem *GetDescriptions() const { return m_descriptions; }

private:
    std::string moduleNote(int slot, const ModuleRecord *nominal, ModuleRecord *actual) const;
    // Puts a into the covered slot s of the base plate in slot owner; false with the reason.
    bool placeUnderBasePlate(int owner, int s, ModuleRecord *a, std::string *reason);
    // Why a could not go into slot s, once the document is back as it was.
    std::string refusalReason(int s, const ModuleRecord *a) const;

    CQZVKonfDoc &m_doc;
    ModuleRecord **m_actual;
    const std::uint8_t *m_actualSysData;
    const std::uint8_t *m_actualTraceParams;
    int m_descriptionCount;
    const ParamItem *m_descriptions;
    std::vector<int> m_refused;
    std::vector<std::string> m_refusedReasons;
};
