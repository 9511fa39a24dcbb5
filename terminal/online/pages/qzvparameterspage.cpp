/*
 * Presents the parameter bytes of one module slot, or the system parameters when the module index
 * is negative, as a grid of names and values. Edits land in working copies (m_image and m_custom,
 * or m_system) that loadCopies takes from the document; OnApply and OnRefresh write the document
 * itself. FillGrid rebuilds the rows from catalogue texts or uploaded items, and each item row
 * points at a ParamItem held in m_items, so rows must go before their items. Cell texts are
 * computed on demand from the copies, which is why a changed value needs just a repaint. For a
 * module of type 183 the m_counter object also decides which rows show and which choices are
 * allowed, so value changes are followed by showCounterRows.
 */
#include "terminal/online/pages/qzvparameterspage.h"

#include "terminal/online/pages/qzvitemvalues.h"
#include "terminal/online/pages/qzvpagesupport.h"
#include "terminal/online/qzvdownloadengine.h"
#include "terminal/online/qzvuploadengine.h"

#include "platform/codepage.h"
#include "terminal/editor/qzvbitcodedlg.h"
#include "terminal/editor/qzvhexdlg.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/twochannelmodule.h"
#include "terminal/model/valuecodec.h"
#include "ui/proplistctrl.h"
#include "ui/proplistnotify.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

// One-based positions in QZVPageImages::Checks, the state images OnInitDialog gives the grid;
// changing that picture list means changing these too.
constexpr int kParamStateBlank = 1, kParamStateMinus = 2, kParamStatePlus = 3;
using TCM = TwoChannelModule;

// Appends the number as four bytes, lowest first, whatever the machine's byte order: 183 becomes
// B7 00 00 00. The cast to unsigned keeps the shift well defined for negative numbers.
void putInt(std::string &out, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char(std::uint32_t(v) >> (8 * i));
}

// The default of a range text written at the item's place.
void writeRangeDefault(char letter, const ParamItem &item, std::uint8_t *image, int size)
{
    std::int64_t value = 0;
    const std::string range = GetParamRange(letter, item.number);
    // Without a default in the range text the image keeps what it had, which is zero in the arrays
    // computeDefaults has just cleared.
    if (!QZVRangeDefault(range, &value))
        return;
    const int format = GetParamFormat(letter, item.number);
    const int w = item.bitWidth;
    if (format == 1 || format == 11) {
        // These two formats are stored as whole bytes from bit 0 of the item's byte, ignoring its
        // bit offset; any other width writes nothing.
        if (w == 8 || w == 16 || w == 32)
            QZVStoreImageValue(image, size, item.byteOffset, 0, w, std::uint64_t(value));
        return;
    }
    std::uint64_t u = std::uint64_t(value);
    unsigned long long first = 0, umin = 0, umax = 0;
    // The masking applies when the range text yields all three numbers. With "6 4-7" umin is 4, so
    // a default of 6 is stored as 4. A zero umin is passed over because ANDing with it would wipe
    // out the default.
    if (format == 32 && std::sscanf(range.c_str(), "%llu %llu-%llu", &first, &umin, &umax) == 3 && umin != 0)
        u &= umin;
    QZVStoreImageValue(image, size, item.byteOffset, item.bitOffset, w, u);
}

} // namespace

CQZVParametersPage::CQZVParametersPage(const QString &caption, QWidget *parent)
    : CQZVPropertyPage(601, caption.isEmpty() ? QStringLiteral("Parameters") : caption, parent)
{
}

CQZVParametersPage::~CQZVParametersPage()
{
    // The grid still exists here, as child widgets are destroyed later by the base class, so
    // freeItems can remove the rows before the items they point to.
    freeItems();
}

// Looks the record up afresh on each call instead of keeping a pointer, so callers get what the
// document holds now. Null without a document, for the system page, or when the document has no
// module in the slot.
ModuleRecord *CQZVParametersPage::record() const
{
    return m_pDoc && m_nModuleIndex >= 0 ? m_pDoc->GetModule(m_nModuleIndex) : nullptr;
}

// Number of bytes the page edits, saves and compares. The system block has a fixed 8; a module's
// own count is clamped to the 64 bytes of the image arrays, so a count of 100 gives 64 and a
// missing record gives 0.
int CQZVParametersPage::EditSize() const
{
    if (m_nModuleIndex < 0)
        return 8;
    const ModuleRecord *rec = record();
    return rec ? std::clamp(rec->paramBytes, 0, 64) : 0;
}

// Overwrites the working copies with the document's bytes, so unapplied edits are lost. Without a
// document or record the copies stay as they were.
void CQZVParametersPage::loadCopies()
{
    if (!m_pDoc)
        return;
    if (m_nModuleIndex < 0) {
        std::memcpy(m_system, m_pDoc->m_sysData, sizeof m_system);
        return;
    }
    if (ModuleRecord *rec = record()) {
        std::memcpy(m_image, rec->paramImage, sizeof m_image);
        std::memcpy(m_custom, rec->customBlock, sizeof m_custom);
        m_catalogIndex = rec->catalogIndex;
        // The counter object is handed the page's copies, not just the record, so that it works on
        // unapplied values. It is rebuilt on each load because it is tied to the record passed in
        // here.
        if (rec->typeCode == 183)
            m_counter = std::make_unique<TwoChannelModule>(rec, nullptr, m_image, m_custom);
        else
            m_counter.reset();
    }
}

std::uint8_t *CQZVParametersPage::ImageCopy()
{
    // Before the page is created, each call loads the copies again from the document. Afterwards
    // the copy is returned as it stands, since reloading would throw away unapplied edits.
    if (!IsCreated())
        loadCopies();
    return m_image;
}

void CQZVParametersPage::OnInitDialog()
{
    auto *layout = new QVBoxLayout(this);
    m_grid = CreatePageGrid(this, [this](NMHDR *header) { return onNotify(header); }, QZVPageImages::Small(),
                            QZVPageImages::Checks());
    // One pixel more than the average character: a width of 7 gives 8, so each column starts at
    // 200 pixels. FillGrid fits the columns to their texts once there are rows.
    const int w = AverageCharWidth(m_grid) + 1;
    m_grid->InsertColumn(0, PageText(4035).c_str(), 25 * w);
    m_grid->InsertColumn(1, PageText(4036).c_str(), 25 * w);
    m_grid->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_grid->SetWindowText(PageText(m_nModuleIndex < 0 ? 4041 : 4038));
    layout->addWidget(m_grid, 1);
    auto *row = new QHBoxLayout;
    auto *load = new QPushButton(QStringLiteral("Load..."), this);
    load->setObjectName(QStringLiteral("1005"));
    auto *save = new QPushButton(QStringLiteral("Save..."), this);
    save->setObjectName(QStringLiteral("1006"));
    m_defaultsButton = new QPushButton(QStringLiteral("Defaults"), this);
    m_defaultsButton->setObjectName(QStringLiteral("1004"));
    connect(load, &QPushButton::clicked, this, &CQZVParametersPage::OnLoad);
    connect(save, &QPushButton::clicked, this, &CQZVParametersPage::OnSave);
    connect(m_defaultsButton, &QPushButton::clicked, this, &CQZVParametersPage::OnDefaults);
    row->addWidget(load);
    row->addWidget(save);
    row->addStretch(1);
    row->addWidget(m_defaultsButton);
    layout->addLayout(row);
    // A page with nothing to show ends itself, but only after its controls exist, so m_grid and
    // the buttons are valid even then.
    if (!m_pDoc || (m_nModuleIndex >= 0 && !record())) {
        EndAtInit();
        return;
    }
    // Must come before FillGrid, which relies on m_catalogIndex for the defaults and on m_counter
    // for placing the channel rows.
    loadCopies();
    FillGrid();
}

void CQZVParametersPage::OnAfterInit()
{
    // An online page starts from the terminal's values, not the document's. The test for an ended
    // page keeps an upload from starting when OnInitDialog found nothing to show.
    if (!IsEnded() && m_bOnline)
        OnRefresh();
}

// Takes the document's state again and drops unapplied edits. Unlike OnReset it leaves the
// modified flag and the focus alone. A page not yet created needs nothing, as OnInitDialog loads
// the copies itself.
void CQZVParametersPage::Reinit()
{
    if (!IsCreated() || (m_nModuleIndex >= 0 && !record()))
        return;
    loadCopies();
    FillGrid();
}

void CQZVParametersPage::freeItems()
{
    // Rows go first because they carry raw pointers to the items freed below.
    if (m_grid)
        m_grid->DeleteAllItems();
    for (ParamItem *item : m_items)
        FreeParamItem(item);
    m_items.clear();
    // Items parked by addChild have no row yet and are not in m_items, so they need freeing
    // separately.
    for (auto &pending : m_channelChildren)
        FreeParamItem(pending.first);
    m_channelChildren.clear();
    // These nodes went with the rows above; a stale pointer would be followed by ExtendedRow.
    m_channelRows[0] = m_channelRows[1] = nullptr;
}

// Fills the default arrays that OnDefaults copies from; FillGrid calls it on each rebuild, as the
// item lists may have changed. The catalogue's defaults are preferred, and the range texts of the
// items serve when there is no catalogue entry.
void CQZVParametersPage::computeDefaults()
{
    if (m_nModuleIndex < 0) {
        // Bytes that no description covers, or whose range text has no default, end up as zero.
        std::memset(m_systemDefaults, 0, sizeof m_systemDefaults);
        if (m_nCatalogSource >= 0) {
            GetSysParamDefaults(m_nCatalogSource, m_systemDefaults);
        } else {
            for (int i = 0; m_pDoc && i < m_pDoc->m_descriptionCount; ++i)
                writeRangeDefault('S', m_pDoc->m_descriptions[i], m_systemDefaults, 8);
        }
        return;
    }
    const ModuleRecord *rec = record();
    if (!rec)
        return;
    if (m_catalogIndex >= 0) {
        GetModuleParamDefaults(m_catalogIndex, m_imageDefaults);
        GetModuleCustomDefaults(m_catalogIndex, m_customDefaults);
        return;
    }
    std::memset(m_imageDefaults, 0, sizeof m_imageDefaults);
    for (int i = 0; i < rec->paramItemCount; ++i) {
        const ParamItem &item = rec->paramItems[i];
        writeRangeDefault(0, item, m_imageDefaults, 64);
        for (int c = 0; c < item.childCount; ++c)
            writeRangeDefault(0, item.children[c], m_imageDefaults, 64);
    }
    // Range texts say nothing about the custom block, so the document's present block stands in as
    // its default. Defaults then takes back unapplied changes to it and nothing more.
    std::memcpy(m_customDefaults, rec->customBlock, sizeof m_customDefaults);
}

// Records which bits of the image belong to editable parameters, for the masking in OnDefaults.
// Bits count from the lowest of each byte: byte offset 2, bit offset 3 and width 4 cover bits 19
// to 22 and set 0x78 in m_editable[2]. Bits outside the 64 bytes are skipped.
void CQZVParametersPage::markBits(const ParamItem &item)
{
    for (int bit = 0; bit < item.bitWidth; ++bit) {
        const int at = item.byteOffset * 8 + item.bitOffset + bit;
        if (at >= 0 && at < 64 * 8)
            m_editable[at / 8] |= std::uint8_t(1 << (at % 8));
    }
}

PropListNode *CQZVParametersPage::addItemRow(ParamItem *item, PropListNode *parent, int image)
{
    // The page owns the item from here on, even if the insertion below fails, so callers must not
    // free it afterwards.
    m_items.push_back(item);
    LVITEMA lv;
    lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    // Both columns ask for their text when drawn; CellText works it out from the working copy, so
    // no row has to be rewritten after a value changes.
    lv.pszText = LPSTR_TEXTCALLBACK;
    lv.iImage = image;
    lv.lParam = reinterpret_cast<LPARAM>(item);
    PropListNode *node = m_grid->InsertItem(&lv, parent, TVI_LAST);
    if (node) {
        m_grid->SetNodeText(node, 1, LPSTR_TEXTCALLBACK);
        const int format = QZVItemFormat(m_nModuleIndex < 0 ? 'S' : 0, *item);
        // A read-only item gets no editor whatever its format; beginEdit refuses it as well.
        node->editorKind = item->readOnly ? PLE_NONE : QZVEditorKind(format);
    }
    return node;
}

// Adds the sub-items of an item. Children uploaded with the item take precedence on an online
// page; otherwise the catalogue's sub-entries are read from 1 up to the first empty one. A null
// row means the item has no row of its own and the children go to the top level.
void CQZVParametersPage::addChildren(ParamItem *item, PropListNode *row, const ParamItem *uploaded, bool catalogued)
{
    PropListNode *parent = row ? row : TVI_ROOT;
    const int image = item->readOnly ? 7 : 6;
    if (uploaded && uploaded->childCount > 0 && m_bOnline) {
        for (int c = 0; c < uploaded->childCount && c < 255; ++c) {
            if (ParamItem *child = CopyParamItem(&uploaded->children[c]))
                addChild(child, item->readOnly, row, parent, image);
        }
        return;
    }
    if (!catalogued)
        return;
    for (int k = 1; k <= 255; ++k) {
        const std::string text = GetParamSubEntry(item->number, k);
        if (text.empty())
            break;
        if (ParamItem *child = ParseParamItem(text.c_str(), item))
            addChild(child, item->readOnly, row, parent, image);
    }
}

void CQZVParametersPage::addChild(ParamItem *child, bool readOnly, PropListNode *row, PropListNode *parent, int image)
{
    // A child follows its parent's read-only state, whatever its own text said. This has to happen
    // before markBits, or Defaults would overwrite bits the user cannot edit.
    child->readOnly = readOnly;
    if (!child->readOnly)
        markBits(*child);
    // Without a row of their own item, a counter channel's parameters go below its row.
    const int channel = !row && m_counter ? TCM::GetParameterChannel(child) : -1;
    // The "Ch0" and "Ch1" rows do not exist yet at this point, so the child is parked and FillGrid
    // moves it below its row later.
    if (channel == 0 || channel == 1)
        m_channelChildren.emplace_back(child, channel);
    else
        addItemRow(child, parent, image);
}

// Takes over the item: it ends up in a row or is freed here. The channel picks the place: 0 to 63
// are outputs, 128 and up are inputs, and 64 is the module level. A channel beyond the record's
// counts is dropped. The caller must make sure record() is not null.
void CQZVParametersPage::placeItem(ParamItem *item, PropListNode *inputs, PropListNode *outputs, PropListNode *lines[4],
                                   const ParamItem *uploaded, bool catalogued, int image)
{
    const ModuleRecord *rec = record();
    PropListNode *parent = TVI_ROOT;
    if (item->channel >= 0 && item->channel < 64) {
        if (item->channel >= rec->outputCount) {
            FreeParamItem(item);
            return;
        }
        // Type 195 has four channels to a line, so channel 9 goes below line index 2; anything
        // past the fourth line is held at the last one.
        parent = rec->typeCode == 195 && lines ? lines[std::min(item->channel / 4, 3)] : outputs;
    } else if (item->channel >= 128) {
        if (item->channel - 128 >= rec->inputCount) {
            FreeParamItem(item);
            return;
        }
        parent = rec->typeCode == 195 && lines ? lines[std::min((item->channel - 128) / 4, 3)] : inputs;
    } else if (rec->typeCode == 195 && item->byteOffset > 7 && !lines) {
        FreeParamItem(item);
        return;
    }
    if (!item->readOnly)
        markBits(*item);
    const int format = QZVItemFormat(0, *item);
    if (format == 65) {
        // A heading without a row of its own: its children go where it would have gone.
        PropListNode *holder = parent;
        addChildren(item, holder == TVI_ROOT ? nullptr : holder, uploaded, catalogued);
        // Freed only after addChildren, which still reads the item's number and passes it to the
        // parser as the parent.
        FreeParamItem(item);
        return;
    }
    PropListNode *row = addItemRow(item, parent, image);
    addChildren(item, row, uploaded, catalogued);
    if (row && row->firstChild)
        m_grid->Expand(row, TVE_EXPAND);
}

// Rebuilds all rows from the current copies and item lists without reloading the copies, so
// unapplied edits survive. The order matters: defaults, old rows out, module-level items, groups,
// counter channels, interface positions, and visibility last, once all rows exist.
void CQZVParametersPage::FillGrid()
{
    if (!m_grid || !m_pDoc)
        return;
    computeDefaults();
    // Holds back painting while rows and items are half built. It is switched on again at the very
    // end, so an early return in between would leave the grid frozen.
    m_grid->setUpdatesEnabled(false);
    freeItems();
    if (m_nModuleIndex < 0) {
        for (int k = 1; k <= 31; ++k) {
            ParamItem *item = nullptr;
            if (m_nCatalogSource < 0) {
                if (k > m_pDoc->m_descriptionCount)
                    break;
                item = CopyParamItem(&m_pDoc->m_descriptions[k - 1]);
            } else {
                const std::string text = GetModuleSysParam(m_nCatalogSource, k);
                // The system list may have gaps, so an empty entry is skipped; the module lists
                // below end at their first empty entry.
                if (text.empty())
                    continue;
                item = ParseModuleParamItem(text.c_str());
            }
            if (item)
                addItemRow(item, TVI_ROOT, 6);
        }
    } else if (ModuleRecord *rec = record()) {
        // The rows mark their bits again as they are placed; without clearing, bits of parameters
        // that are gone would still take defaults.
        std::memset(m_editable, 0, sizeof m_editable);
        const bool catalogued = FindCatalogModule(rec) >= 0;
        m_catalogIndex = rec->catalogIndex;
        // Module-level items come first, then the groups.
        std::vector<std::pair<ParamItem *, const ParamItem *>> params, readOnly;
        // Catalogue entries come first choice; a module outside the catalogue shows the items
        // uploaded into its record, and only online. Offline such a module gets no parameter rows.
        for (int k = 1; k <= 255; ++k) {
            if (catalogued) {
                const std::string text = GetModuleParamEntry(m_catalogIndex, k);
                if (text.empty())
                    break;
                if (ParamItem *item = ParseParamItem(text.c_str(), nullptr))
                    params.emplace_back(item, nullptr);
            } else if (m_bOnline) {
                if (k > rec->paramItemCount)
                    break;
                // The rows work on a copy of their own, so freeing them never touches the record's
                // list. The original goes along because placeItem reads the uploaded children from
                // it.
                params.emplace_back(CopyParamItem(&rec->paramItems[k - 1]), &rec->paramItems[k - 1]);
            } else {
                break;
            }
        }
        // Read-only items are gathered for an online page only.
        for (int k = 1; m_bOnline && k <= 255; ++k) {
            ParamItem *item = nullptr;
            const ParamItem *uploaded = nullptr;
            if (catalogued) {
                const std::string text = GetModuleReadOnly(m_catalogIndex, k);
                if (text.empty())
                    break;
                item = ParseParamItem(text.c_str(), nullptr);
            } else {
                if (k > rec->readOnlyItemCount)
                    break;
                uploaded = &rec->readOnlyItems[k - 1];
                item = CopyParamItem(uploaded);
            }
            if (item) {
                // Set by the page, since neither the entry's text nor the uploaded item is relied
                // on for it. It keeps the item out of m_editable and away from the editors.
                item->readOnly = 1;
                readOnly.emplace_back(item, uploaded);
            }
        }
        auto groupRow = [this](const std::string &text) {
            LVITEMA lv;
            lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
            std::string copy = text;
            lv.pszText = copy.data();
            lv.iImage = 1;
            // A zero owner value tells a heading from an item row; CellText, beginEdit and
            // FindItemRow all depend on it.
            lv.lParam = 0;
            return m_grid->InsertItem(&lv, TVI_ROOT, TVI_LAST);
        };
        auto placeAll = [&](std::vector<std::pair<ParamItem *, const ParamItem *>> &list, bool moduleLevel,
                            PropListNode *inputs, PropListNode *outputs, PropListNode **lines, int image) {
            for (auto &[item, uploaded] : list) {
                // Channel 64 is the module level, so each item is placed in exactly one of the two
                // passes.
                if (!item || (item->channel == 64) != moduleLevel)
                    continue;
                placeItem(item, inputs, outputs, lines, uploaded, catalogued, item->readOnly ? 7 : image);
                // placeItem now owns the item or has freed it, so the list must not keep the
                // pointer.
                item = nullptr;
            }
        };
        placeAll(params, true, nullptr, nullptr, nullptr, 6);
        placeAll(readOnly, true, nullptr, nullptr, nullptr, 7);
        // Both headings are made up front so that items can be placed in any order; one that stays
        // empty is deleted further down.
        PropListNode *inputs = groupRow(PageText(4032));
        PropListNode *outputs = groupRow(PageText(4029));
        PropListNode *lines[4] = {};
        if (rec->typeCode == 195) {
            for (int line = 0; line < 4; ++line)
                lines[line] = groupRow(KvrLineText(line));
        }
        placeAll(params, false, inputs, outputs, rec->typeCode == 195 ? lines : nullptr, 6);
        placeAll(readOnly, false, inputs, outputs, rec->typeCode == 195 ? lines : nullptr, 7);
        if (m_counter) {
            // "Ch0" and "Ch1": the channel's parameters and its extended settings.
            for (int ch = 0; ch < 2; ++ch) {
                PropListNode *row = groupRow("Ch" + std::to_string(ch));
                m_channelRows[ch] = row;
                if (!row)
                    continue;
                // The channel row carries the same group number as its settings; isExtendedRow
                // tells them apart by the id.
                row->ownerData[TCM::kOwnerGroup] = DWORD(TCM::kGroupExtended);
                row->ownerData[TCM::kOwnerChannel] = DWORD(ch);
                row->ownerData[TCM::kOwnerTag] = DWORD(m_nModuleIndex);
                for (auto &[child, channel] : m_channelChildren) {
                    if (channel == ch && child) {
                        addItemRow(child, row, child->readOnly ? 7 : 6);
                        child = nullptr;
                    }
                }
                m_counter->InsertExtendedItems(m_grid, row);
                // The value column of the new setting rows is switched to on-demand text, so that
                // CellText shows the counter's current value.
                for (PropListNode *setting = row->firstChild; setting; setting = setting->nextSibling) {
                    if (isExtendedRow(setting))
                        m_grid->SetNodeText(setting, 1, LPSTR_TEXTCALLBACK);
                }
                if (row->firstChild)
                    m_grid->Expand(row, TVE_EXPAND);
            }
            // Whatever is left over belongs to a channel whose row could not be inserted.
            for (auto &pending : m_channelChildren)
                FreeParamItem(pending.first);
            m_channelChildren.clear();
        }
        // The positions of an interface module bring their modules' parameters.
        for (int i = 0; rec->typeCode == 195 && i < 16; ++i) {
            if (i >= rec->inputCount && i >= rec->outputCount)
                continue;
            // An ident of 0 means the position brings no parameters; otherwise its entries are
            // looked up in the catalogue at 1000 plus the ident.
            const int ident = rec->kvrTable[i].ident;
            for (int k = 1; ident != 0 && k <= 8; ++k) {
                const std::string text = GetModuleParamEntry(1000 + ident, k);
                if (text.empty())
                    break;
                ParamItem *item = ParseParamItem(text.c_str(), nullptr);
                if (!item)
                    continue;
                // Each position has one byte from byte 8 on: an item at offset 0 for position 5
                // lands in byte 13. Its channel moves along, so input 128 becomes 133. Channel 64
                // stays, as adding to it would no longer mean the module level.
                item->byteOffset += i + 8;
                if (item->channel != 64)
                    item->channel += i;
                placeItem(item, inputs, outputs, lines, nullptr, true, 6);
            }
        }
        for (PropListNode *line : lines) {
            if (line && line->firstChild)
                m_grid->Expand(line, TVE_EXPAND);
        }
        // Unlike the line headings, the input and output headings disappear when nothing was
        // placed below them.
        for (PropListNode *group : {inputs, outputs}) {
            if (group && group->firstChild)
                m_grid->Expand(group, TVE_EXPAND);
            else if (group)
                m_grid->DeleteItem(group);
        }
        showCounterRows();
    }
    // showCounterRows does this only when there is a counter, so other modules and the system page
    // need it here.
    updateStateImages();
    if (m_grid->GetItemCount() > 0) {
        FitGridColumn(m_grid, 0);
        FitGridColumn(m_grid, 1);
        m_grid->SelectItem(m_grid->GetItemNode(0));
    }
    m_grid->setUpdatesEnabled(true);
}

// Gives rows with children a plus or minus box and the rest a blank. Pictures are set by row
// number, so this must run again after anything that expands, collapses, hides or shows rows.
void CQZVParametersPage::updateStateImages()
{
    for (int row = 0; row < m_grid->GetItemCount(); ++row) {
        const PropListNode *node = m_grid->GetItemNode(row);
        SetRowStateImage(m_grid, row, node->firstChild ? (node->collapsed ? kParamStatePlus : kParamStateMinus) : kParamStateBlank);
    }
}

// An item's own text wins over the catalogue's, and without either the number is shown, as in
// "P-12". Channel items get a prefix: on type 195, channel 133 is input 5 and reads "M1 [5]: "
// before the name, because 5 % 4 is 1.
std::string CQZVParametersPage::rowName(const ParamItem &item) const
{
    const bool system = m_nModuleIndex < 0;
    std::string text = item.text ? std::string(item.text) : GetParamText(system ? 'S' : 0, item.number);
    if (text.empty())
        text = PageFormat(system ? "S-%d" : "P-%d", {item.number});
    if (system || item.channel == 64 || item.channel < 0)
        return text;
    const ModuleRecord *rec = record();
    const bool input = item.channel >= 128;
    const int channel = input ? item.channel - 128 : item.channel;
    if (rec && rec->typeCode == 195)
        return PageFormat("M%d [%d]: %s", {channel % 4, channel, text});
    return PageText(input ? 4013 : 4012, {channel}) + ": " + text;
}

// Gives the first match only. On an interface module two positions with the same ident bring the
// same parameter numbers, so a number need not be unique.
int CQZVParametersPage::FindItemRow(int number) const
{
    for (int row = 0; row < m_grid->GetItemCount(); ++row) {
        const auto *item = reinterpret_cast<const ParamItem *>(m_grid->GetItemNode(row)->item.lParam);
        if (item && item->number == number)
            return row;
    }
    return -1;
}

// Stores a value without going through an editor. Headings, read-only items and values the image
// cannot take give false and change nothing; the document is untouched until OnApply.
bool CQZVParametersPage::SetRowValue(int row, std::uint64_t value)
{
    PropListNode *node = m_grid->GetItemNode(row);
    const auto *item = node ? reinterpret_cast<const ParamItem *>(node->item.lParam) : nullptr;
    if (!item || item->readOnly)
        return false;
    if (!QZVStoreImageValue(EditBytes(), EditSize(), item->byteOffset, item->bitOffset, item->bitWidth, value))
        return false;
    valueStored();
    return true;
}

// The common end of a stored value. Choices are corrected before visibility is worked out, because
// the correction can itself change a value the rows depend on.
void CQZVParametersPage::valueStored()
{
    if (m_counter) {
        // The counter's rules hang on values, whatever editor the catalogue gave them.
        checkCounterChoices();
        showCounterRows();
    }
    SetModified(true);
    m_grid->viewport()->update();
}

// True for a setting row below "Ch0" or "Ch1". A non-zero lParam means a ParamItem row, and the id
// range leaves out the channel row itself, which shares the group.
bool CQZVParametersPage::isExtendedRow(const PropListNode *node) const
{
    if (!m_counter || !node || node->item.lParam != 0 || node->ownerData[TCM::kOwnerGroup] != DWORD(TCM::kGroupExtended))
        return false;
    const int id = int(node->ownerData[TCM::kOwnerId]);
    return id >= TCM::kExtendedFirst && id <= TCM::kExtendedLast;
}

PropListNode *CQZVParametersPage::ExtendedRow(int channel, int id) const
{
    const PropListNode *row = CounterChannelRow(channel);
    for (PropListNode *child = row ? row->firstChild : nullptr; child; child = child->nextSibling) {
        if (isExtendedRow(child) && int(child->ownerData[TCM::kOwnerId]) == id)
            return child;
    }
    return nullptr;
}

void CQZVParametersPage::showCounterRows()
{
    if (!m_counter)
        return;
    // Parents first: a row below a hidden one keeps its own choice for when its parent shows.
    std::function<void(PropListNode *)> visit = [&](PropListNode *node) {
        // Follows the node links instead of row numbers, so children of collapsed or hidden rows
        // are reached too.
        for (PropListNode *child = node->firstChild; child; child = child->nextSibling) {
            if (const auto *item = reinterpret_cast<const ParamItem *>(child->item.lParam))
                m_counter->ShowParameterNode(m_grid, child, item);
            else if (child->ownerData[TCM::kOwnerGroup] == DWORD(TCM::kGroupExtended))
                m_counter->ShowParameterNode(m_grid, child, nullptr);
            visit(child);
        }
    };
    visit(m_grid->GetRootNode());
    updateStateImages();
}

// Brings the two choice parameters back in line after another value has changed: an active,
// editable one whose stored value is no longer allowed is set to 4. The numbers are handled in
// turn, so the second is checked against what the first left in the image.
void CQZVParametersPage::checkCounterChoices()
{
    if (!m_counter)
        return;
    for (int number : {1831076, 1831077}) {
        for (ParamItem *item : m_items) {
            if (!item || item->number != number || item->readOnly || !m_counter->IsParameterActive(number, -1))
                continue;
            std::int64_t value = 0;
            if (!ExtractImageValue(2, item->byteOffset, item->bitOffset, item->bitWidth, m_image, nullptr, &value, EditSize()))
                continue;
            if (!m_counter->IsChoiceAllowed(item, unsigned(value)))
                QZVStoreImageValue(m_image, EditSize(), item->byteOffset, item->bitOffset, item->bitWidth, 4);
        }
    }
}

// Supplies the text of any cell. Headings keep the text they were inserted with and have an empty
// value cell. LPSTR_TEXTCALLBACK is a marker, not a string, so it is tested for before pszText is
// read.
std::string CQZVParametersPage::CellText(PropListNode *node, int column)
{
    if (!node)
        return {};
    if (isExtendedRow(node)) {
        std::string text;
        if (column == 1)
            m_counter->FormatExtendedValue(text, int(node->ownerData[TCM::kOwnerChannel]), int(node->ownerData[TCM::kOwnerId]));
        else if (column == 0 && node->item.pszText && node->item.pszText != LPSTR_TEXTCALLBACK)
            text = node->item.pszText;
        return text;
    }
    const auto *item = reinterpret_cast<const ParamItem *>(node->item.lParam);
    if (!item)
        return column == 0 && node->item.pszText && node->item.pszText != LPSTR_TEXTCALLBACK ? node->item.pszText : "";
    if (column == 0)
        return rowName(*item);
    return QZVItemText(itemEdit(item));
}

// Bundles an item with the working copy it is read from and written to, so showing and editing use
// the same bytes. The serial number is filled in only for a module page with a record.
QZVItemEdit CQZVParametersPage::itemEdit(const ParamItem *item)
{
    QZVItemEdit edit;
    edit.letter = m_nModuleIndex < 0 ? 'S' : 0;
    edit.item = item;
    edit.image = EditBytes();
    edit.imageSize = EditSize();
    edit.unitImage = m_nModuleIndex < 0 ? m_system : m_image;
    if (const ModuleRecord *rec = record())
        edit.serialNumber = std::uint32_t(rec->serialNumber);
    return edit;
}

// Loads the grid's edit fields for the row. False means no in-place editor opens, which holds for
// headings, read-only items and rows edited in a dialog.
bool CQZVParametersPage::beginEdit(PropListNode *node)
{
    if (!node)
        return false;
    if (isExtendedRow(node)) {
        const int ch = int(node->ownerData[TCM::kOwnerChannel]);
        const int id = int(node->ownerData[TCM::kOwnerId]);
        const double value = m_counter->GetExtendedValue(ch, id);
        switch (TCM::GetExtendedEditorKind(id)) {
        case PLE_SIGNED:
            // The setting is a 32-bit field: a wider number would be cut without a word.
            m_grid->m_nValue = std::int64_t(value);
            m_grid->m_nMin = std::numeric_limits<std::int32_t>::min();
            m_grid->m_nMax = std::numeric_limits<std::int32_t>::max();
            m_grid->m_nDecimals = 0;
            return true;
        case PLE_FLOAT:
            m_grid->m_fValue = float(value);
            // Infinite limits leave the number unrestricted.
            m_grid->m_fMin = -std::numeric_limits<float>::infinity();
            m_grid->m_fMax = std::numeric_limits<float>::infinity();
            return true;
        default:
            return false;
        }
    }
    const auto *item = reinterpret_cast<const ParamItem *>(node->item.lParam);
    if (!item || item->readOnly)
        return false;
    QZVItemEdit edit = itemEdit(item);
    if (m_counter)
        edit.allowChoice = [this, item](unsigned value) { return m_counter->IsChoiceAllowed(item, value); };
    // This kind is edited in a modal dialog that stores its value right here. The result is false
    // even after OK, since there is nothing left for an in-place editor to do.
    if (node->editorKind == PLE_TRIGGER) {
        std::int64_t value = 0;
        ExtractImageValue(2, item->byteOffset, item->bitOffset, item->bitWidth, edit.image, nullptr, &value,
                          edit.imageSize);
        CQZVBitcodeDlg dlg(this);
        dlg.m_item = item;
        dlg.m_value = std::uint32_t(value);
        dlg.m_slot = m_nModuleIndex;
        if (dlg.exec() == QDialog::Accepted
            && QZVStoreImageValue(edit.image, edit.imageSize, item->byteOffset, item->bitOffset, item->bitWidth,
                                  dlg.m_value)) {
            SetModified(true);
            m_grid->viewport()->update();
        }
        return false;
    }
    return QZVBeginItemEdit(m_grid, edit, node->editorKind);
}

bool CQZVParametersPage::endEdit(PropListNode *node)
{
    if (!node)
        return false;
    if (isExtendedRow(node)) {
        const int id = int(node->ownerData[TCM::kOwnerId]);
        const int kind = TCM::GetExtendedEditorKind(id);
        // Matches the two kinds beginEdit opens; any other has no value waiting in the grid.
        if (kind != PLE_SIGNED && kind != PLE_FLOAT)
            return false;
        m_counter->SetExtendedValue(int(node->ownerData[TCM::kOwnerChannel]), id,
                                    kind == PLE_SIGNED ? double(m_grid->m_nValue) : double(m_grid->m_fValue));
        SetModified(true);
        m_grid->viewport()->update();
        return true;
    }
    const auto *item = reinterpret_cast<const ParamItem *>(node->item.lParam);
    if (!item)
        return false;
    std::string why;
    // The refused value is not stored. A reason, when there is one, is shown to the user, and
    // false makes ValueCellNotify reject the edit.
    if (!QZVEndItemEdit(m_grid, itemEdit(item), node->editorKind, &why)) {
        if (!why.empty())
            PageMessage(why, QZVMsg::IconExclamation);
        return false;
    }
    valueStored();
    return true;
}

// Runs an edit from code along the same path as the in-place editor, with enter changing the
// grid's edit fields in between. Rows edited in a dialog give false here even if the dialog stored
// a value, because beginEdit does.
bool CQZVParametersPage::EditRow(PropListNode *node, const std::function<void(CPropListCtrl *)> &enter)
{
    if (!beginEdit(node))
        return false;
    if (enter)
        enter(m_grid);
    return endEdit(node);
}

LRESULT CQZVParametersPage::onNotify(NMHDR *header)
{
    if (header->code == NM_CLICK) {
        PropListNode *node = StateImageClicked(m_grid, header);
        if (node && node->firstChild) {
            m_grid->Expand(node, TVE_TOGGLE);
            // Expanding or collapsing shifts the row numbers, so the plus and minus boxes have to
            // be set again.
            updateStateImages();
        }
        return 0;
    }
    return ValueCellNotify(
        header, 1, m_cell, [this](PropListNode *node, int column) { return CellText(node, column); },
        [this](PropListNode *node) { return beginEdit(node); }, [this](PropListNode *node) { return endEdit(node); });
}

void CQZVParametersPage::refreshView()
{
    showCounterRows();
    m_grid->viewport()->update();
    if (m_grid->GetItemCount() > 0) {
        FitGridColumn(m_grid, 0);
        FitGridColumn(m_grid, 1);
        m_grid->SelectItem(m_grid->GetItemNode(0));
    }
}

// Puts the defaults into the working copies; the document changes only with OnApply. A module byte
// of 0xA5 with editable bits 0x0F and default 0x03 becomes 0xA3.
void CQZVParametersPage::OnDefaults()
{
    m_grid->SelectItem(nullptr);
    if (m_nModuleIndex < 0) {
        std::memcpy(m_system, m_systemDefaults, sizeof m_system);
    } else {
        // Only bits an editable parameter covers take their defaults.
        for (int b = 0; b < 64; ++b)
            m_image[b] = std::uint8_t((m_image[b] & ~m_editable[b]) | (m_imageDefaults[b] & m_editable[b]));
        // The custom block has no bit mask and is replaced as a whole.
        std::memcpy(m_custom, m_customDefaults, sizeof m_custom);
    }
    SetModified(true);
    refreshView();
}

// Edits the raw bytes of the working copy, so it also reaches bits that no parameter row covers.
void CQZVParametersPage::OnHex()
{
    CQZVHexDlg dlg(this);
    dlg.m_title = "Hex " + PageText(m_nModuleIndex < 0 ? 4211 : 4210);
    const int n = EditSize();
    dlg.SetData(EditBytes(), unsigned(n));
    if (dlg.exec() != QDialog::Accepted)
        return;
    std::uint8_t bytes[64] = {};
    dlg.GetData(bytes, unsigned(n));
    // Accepting the dialog without a change must not mark the page as modified.
    if (std::memcmp(bytes, EditBytes(), std::size_t(n)) != 0) {
        std::memcpy(EditBytes(), bytes, std::size_t(n));
        SetModified(true);
        showCounterRows();
        m_grid->viewport()->update();
    }
}

// Writes the type code and subcode, four bytes each, then the EditSize bytes of the working copy,
// unapplied edits included. A module with 20 parameter bytes gives a file of 28; the system page
// writes two zeros and 8 bytes, 16 in all.
bool CQZVParametersPage::SaveFile(const std::string &path)
{
    const ModuleRecord *rec = record();
    std::string data;
    putInt(data, m_nModuleIndex < 0 || !rec ? 0 : rec->typeCode);
    putInt(data, m_nModuleIndex < 0 || !rec ? 0 : rec->subcode);
    data.append(reinterpret_cast<const char *>(EditBytes()), std::size_t(EditSize()));
    // The u8string makes the path count as UTF-8 on every platform instead of the local code page;
    // OnSave passes it that way.
    std::ofstream out(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary | std::ios::trunc);
    // The flush is part of the test so that a write failing late, as on a full disk, is reported
    // too.
    if (!out || !out.write(data.data(), std::streamsize(data.size())) || !out.flush()) {
        PageMessage(PageText(269, {path}), QZVMsg::IconExclamation);
        return false;
    }
    return true;
}

// Reads a file written by SaveFile into the working copy. It is refused with a message unless it
// fits this module's type, subcode and size. True also when the bytes were the same already, in
// which case the page is not marked as modified.
bool CQZVParametersPage::LoadFile(const std::string &path)
{
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    if (!in) {
        PageMessage(PageText(268, {path}), QZVMsg::Ok);
        return false;
    }
    // A parameter file is small; anything past the longest legal one is read only to know it.
    std::string data(8 + 64 + 1, '\0');
    // Asks for 73 bytes, one more than the longest valid file of 8 + 64, so that an overlong file
    // shows by its size; gcount then gives the length really read.
    in.read(data.data(), std::streamsize(data.size()));
    data.resize(std::size_t(in.gcount()));
    const ModuleRecord *rec = record();
    const int wantType = m_nModuleIndex < 0 || !rec ? 0 : rec->typeCode;
    const int wantSub = m_nModuleIndex < 0 || !rec ? 0 : rec->subcode;
    const std::size_t size = std::size_t(EditSize());
    // A non-zero result is the number of the message to show. The length is not tested again
    // below, so the access to size bytes from offset 8 depends on this check.
    if (const int refused = QZVCheckParamFile(data, wantType, wantSub, size)) {
        PageMessage(PageText(unsigned(refused)), QZVMsg::Ok);
        return false;
    }
    if (std::memcmp(data.data() + 8, EditBytes(), size) != 0) {
        std::memcpy(EditBytes(), data.data() + 8, size);
        SetModified(true);
        showCounterRows();
        m_grid->viewport()->update();
    }
    return true;
}

void CQZVParametersPage::OnSave()
{
    const std::string docPath = m_pDoc ? m_pDoc->GetPathName() : std::string();
    QString title = docPath.empty() ? QStringLiteral("Untitled") : QFileInfo(plat::fromPath(docPath)).completeBaseName();
    QString name;
    if (m_nModuleIndex < 0) {
        name = title + QStringLiteral("_System");
    } else {
        const ModuleRecord *rec = record();
        name = title + QStringLiteral("_") + plat::fromAnsi(rec ? GetModuleText(rec->catalogIndex) : std::string())
            + QStringLiteral("#") + QString::number(m_nModuleIndex);
    }
    // Module texts can contain these characters, which do not work in a file name: "A/B" becomes
    // "A_B".
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('?'), QLatin1Char('_'));
    const QString path = QFileDialog::getSaveFileName(this, PageQText(265), name + QStringLiteral(".param"),
                                                      QStringLiteral("Parameter files (*.param);;All files (*)"));
    if (!path.isEmpty())
        SaveFile(path.toStdString());
}

void CQZVParametersPage::OnLoad()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Load parameters"), QString(),
                                                      QStringLiteral("Parameter files (*.param);;All files (*)"));
    if (!path.isEmpty())
        LoadFile(path.toStdString());
}

bool CQZVParametersPage::OnSetActive()
{
    // Only the rows are rebuilt below, not the copies, so edits made before switching pages are
    // kept.
    CQZVPropertyPage::OnSetActive();
    // The interface-module page may have changed the lines, and with them the parameters.
    if (const ModuleRecord *rec = record(); rec && rec->typeCode == 195)
        FillGrid();
    return true;
}

void CQZVParametersPage::OnRefresh()
{
    if (!m_pDoc)
        return;
    if (m_nModuleIndex < 0) {
        // Descriptions are asked for only when neither the catalogue nor the document has them, as
        // they do not change with the values.
        const bool withItems = m_nCatalogSource < 0 && m_pDoc->m_descriptionCount == 0;
        std::uint8_t bytes[8] = {};
        ParamItem *items = nullptr;
        int count = 0;
        if (!RunPageUpload(this, withItems ? 0x200010 : 0x10, -1, {}, [&](CQZVUploadEngine &e) {
                std::memcpy(bytes, e.m_systemParams, sizeof bytes);
                if (withItems) {
                    items = e.m_systemParamSets;
                    count = e.m_systemParamSetCount;
                    // Clearing the engine's pointer hands the array over to the page; otherwise
                    // the engine would free it along with its results.
                    e.m_systemParamSets = nullptr;
                    e.m_systemParamSetCount = 0;
                }
            }))
            return;
        // Reached only after a successful upload, so a failed or cancelled one leaves the document
        // as it was.
        std::memcpy(m_pDoc->m_sysData, bytes, sizeof bytes);
        if (withItems) {
            FreeParamItemArray(m_pDoc->m_descriptions, m_pDoc->m_descriptionCount);
            m_pDoc->m_descriptions = items;
            m_pDoc->m_descriptionCount = items ? count : 0;
        }
    } else {
        ModuleRecord *rec = record();
        if (!rec)
            return;
        // Asks for no more than is needed: a catalogued module of type 183 gives 0x84. The item
        // lists are added only for a module outside the catalogue that has none yet.
        OperationMask mask = 0x4;
        if (FindCatalogModule(rec) < 0 && rec->paramItemCount == 0 && rec->readOnlyItemCount == 0)
            mask |= 0x100000;
        if (rec->typeCode == 195)
            mask |= 0x40;
        if (rec->typeCode == 183)
            mask |= 0x80;
        ModuleRecordPtr up = UploadSameModule(this, m_pDoc, mask, m_nModuleIndex);
        if (!up)
            return;
        // Looked up again because the upload was modal and the pointer from before it may no
        // longer be the document's record.
        rec = record();
        if (rec->typeCode == 195)
            std::memcpy(rec->kvrTable, up->kvrTable, sizeof rec->kvrTable);
        std::memcpy(rec->paramImage, up->paramImage, sizeof rec->paramImage);
        std::memcpy(rec->customBlock, up->customBlock, sizeof rec->customBlock);
        auto takeList = [this](ParamItem *&mine, int &mineCount, ParamItem *&theirs, int &theirCount) {
            // Lists the record already has are kept, so their texts are not asked for again.
            if (mineCount != 0 || theirCount == 0)
                return;
            mine = theirs;
            mineCount = theirCount;
            // The uploaded record is about to delete itself and must not free the list it has
            // given away.
            theirs = nullptr;
            theirCount = 0;
            // Their texts, one question each.
            for (int i = 0; i < mineCount; ++i) {
                ParamItem *item = &mine[i];
                // The engine works directly on the item in the record's list. A failure is
                // ignored; rowName then falls back to the catalogue's text or the number.
                RunPageUpload(this, 0x4000, -1, [item](CQZVUploadEngine &e) { e.m_paramItem = item; });
            }
        };
        takeList(rec->paramItems, rec->paramItemCount, up->paramItems, up->paramItemCount);
        takeList(rec->readOnlyItems, rec->readOnlyItemCount, up->readOnlyItems, up->readOnlyItemCount);
    }
    m_pDoc->SetModifiedFlag(true);
    // Brings the new document values into the copies and the grid and clears the modified flag,
    // since the page and the document now agree. Unapplied edits are replaced.
    OnReset();
}

// Writes the copies to the terminal first when online and to the document after that, so a failed
// download leaves both the document's values and the page's modified state as they were. False
// keeps the edits pending.
bool CQZVParametersPage::OnApply()
{
    if (!IsPageModified() || !m_pDoc)
        return CQZVPropertyPage::OnApply();
    if (m_nModuleIndex < 0) {
        if (m_bOnline) {
            if (!RunPageDownload(this, [this](CQZVDownloadEngine &e) {
                    e.m_operationMask = 0x10;
                    e.m_moduleIndex = -1;
                    std::memcpy(e.m_systemParams, m_system, sizeof m_system);
                }))
                return false;
        }
        std::memcpy(m_pDoc->m_sysData, m_system, sizeof m_system);
    } else {
        ModuleRecord *rec = record();
        if (!rec)
            return false;
        if (m_bOnline) {
            // Another module may sit in the slot by now, and these bytes would mean something else
            // to it.
            if (!CheckModuleBeforeWrite(this, m_pDoc, m_nModuleIndex))
                return false;
            rec = record();
            // The download reads from the record itself, so the edits have to go into it
            // beforehand; the backups put the old bytes back on failure. After a success the
            // record already holds the new values and needs no further copy.
            std::uint8_t imageBackup[64], customBackup[128];
            std::memcpy(imageBackup, rec->paramImage, sizeof imageBackup);
            std::memcpy(customBackup, rec->customBlock, sizeof customBackup);
            std::memcpy(rec->paramImage, m_image, sizeof m_image);
            std::memcpy(rec->customBlock, m_custom, sizeof m_custom);
            if (!RunPageDownload(this, [&](CQZVDownloadEngine &e) {
                    e.m_operationMask = 0x1000004;
                    e.m_moduleIndex = m_nModuleIndex;
                    e.m_modules[m_nModuleIndex] = rec;
                })) {
                // The document keeps what it had; the download's log says what failed.
                std::memcpy(rec->paramImage, imageBackup, sizeof imageBackup);
                std::memcpy(rec->customBlock, customBackup, sizeof customBackup);
                return false;
            }
        } else {
            std::memcpy(rec->paramImage, m_image, sizeof m_image);
            std::memcpy(rec->customBlock, m_custom, sizeof m_custom);
        }
    }
    m_pDoc->SetModifiedFlag(true);
    // Comes after the values are stored, so the other views read the new ones.
    m_pDoc->UpdateAllViews();
    return CQZVPropertyPage::OnApply();
}

// Drops unapplied edits and shows the document's values again; OnRefresh uses it to show what was
// uploaded. The copies are loaded before FillGrid so that the rows are built on the new counter
// object and catalogue index.
void CQZVParametersPage::OnReset()
{
    if (!m_grid || !m_pDoc)
        return;
    m_grid->SelectItem(nullptr);
    loadCopies();
    SetModified(false);
    FillGrid();
    m_grid->setFocus();
}
