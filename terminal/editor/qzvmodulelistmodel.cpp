/*
 * Presents the slots of a configuration document as a flat table and takes comment edits back into
 * it. Cell texts are built from the document's records on each request, so no row is cached, and a
 * change made to the document elsewhere needs Refill before the views show it. setData writes into
 * the record itself and marks the document modified. An overlong comment is set aside, announced
 * by a signal and then collected through TakeRefusedComment.
 */
#include "terminal/editor/qzvmodulelistmodel.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "terminal/model/messagetext.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QBrush>
#include <utility>
#include <QGuiApplication>
#include <QPalette>

#include <cstring>

CQZVModuleListModel::CQZVModuleListModel(CQZVKonfDoc *doc, QObject *parent)
    : QAbstractTableModel(parent)
    , m_doc(doc)
{
}

int CQZVModuleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kSlotCount;
}

int CQZVModuleListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

// Falls back in steps: without a catalogue name the type is described by its numbers alone, a
// non-zero variant adds the variant's name in brackets, and otherwise the channel counts and bits
// go with the name.
std::string CQZVModuleListModel::ModuleTypeText(const ModuleRecord *rec)
{
    auto num = [](int v) { return std::to_string(v); };
    const std::string name = GetModuleText(rec->catalogIndex);
    if (name.empty())
        return LoadMessageText(4011, {num(rec->typeCode), num(rec->subcode), num(rec->inputCount),
                                      num(rec->inputBits), num(rec->outputCount), num(rec->outputBits)});
    if (rec->variant != 0) {
        const std::string variant = GetModuleVariantName(rec->catalogIndex, rec->variant);
        return variant == "-" ? name : name + " (" + variant + ")";
    }
    return LoadMessageText(4010, {name, num(rec->inputCount), num(rec->inputBits), num(rec->outputCount),
                                  num(rec->outputBits)});
}

std::string CQZVModuleListModel::CellText(int row, int column) const
{
    // Answered before the record lookup, so the slot number shows for an empty slot and without a
    // document too.
    if (column == ColModule)
        return std::to_string(row);
    const ModuleRecord *rec = m_doc ? m_doc->GetModule(row) : nullptr;
    if (!rec)
        return {};
    switch (column) {
    case ColType:
        return ModuleTypeText(rec);
    case ColInfo:
        return GetModuleDescriptionText(rec->catalogIndex);
    case ColComment:
        // The length is capped at the array's size, so a comment that fills it without a closing
        // zero is not read past its end.
        return std::string(rec->comment, strnlen(rec->comment, sizeof rec->comment));
    default:
        return {};
    }
}

bool CQZVModuleListModel::IsBlankCell(int row, int column) const
{
    // The drop target's row is coloured, so none of its cells counts as blank.
    return column != ColModule && row != m_dropTarget && CellText(row, column).empty();
}

QVariant CQZVModuleListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return plat::fromAnsi(CellText(index.row(), index.column()));
    case Qt::ToolTipRole:
        // The type and info columns are narrower than many of their texts: the whole text on hover.
        if (index.column() == ColType || index.column() == ColInfo) {
            const std::string text = CellText(index.row(), index.column());
            if (!text.empty())
                return plat::fromAnsi(text);
        }
        return {};
    case Qt::BackgroundRole:
        if (index.row() == m_dropTarget)
            return QGuiApplication::palette().brush(QPalette::Highlight);
        return {};
    case Qt::ForegroundRole:
        if (index.row() == m_dropTarget)
            return QGuiApplication::palette().brush(QPalette::HighlightedText);
        return {};
    case Qt::DecorationRole:
        if (index.column() == ColModule && m_doc) {
            // The mark follows the owner slot and not the row's own record, so a slot covered by a
            // module from another slot shows as used even if its own record is null.
            const int owner = m_doc->GetOwnerSlot(index.row());
            const bool used = owner >= 0 && m_doc->GetModule(owner);
            QIcon &icon = used ? m_usedIcon : m_emptyIcon;
            if (icon.isNull())
                icon = QIcon(used ? QStringLiteral(":/images/slot_used.png") : QStringLiteral(":/images/slot_empty.png"));
            return icon;
        }
        return {};
    default:
        return {};
    }
}

QVariant CQZVModuleListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColModule: return plat::fromAnsi(plat::LoadString(4001));
    case ColType: return plat::fromAnsi(plat::LoadString(4052));
    case ColInfo: return QStringLiteral("Info");
    case ColComment: return plat::fromAnsi(plat::LoadString(4055));
    default: return {};
    }
}

QString CQZVModuleListModel::TakeRefusedComment(int row)
{
    // Handing the text out clears the row and the text, so a second call for the same row gives an
    // empty string.
    if (row != m_refusedRow)
        return {};
    m_refusedRow = -1;
    return std::exchange(m_refusedText, QString());
}

Qt::ItemFlags CQZVModuleListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == ColComment && m_doc && m_doc->GetModule(index.row()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool CQZVModuleListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != ColComment || !m_doc)
        return false;
    ModuleRecord *rec = m_doc->GetModule(index.row());
    if (!rec)
        return false;
    const std::string text = plat::toAnsi(value.toString());
    // An unchanged text counts as accepted but leaves the document unmodified. The comparison is
    // made after the conversion to the ANSI code page, in which the record holds its text.
    if (text == CellText(index.row(), ColComment))
        return true;
    // One byte stays free for the closing zero. Row and text are stored before the signal goes
    // out, so that a directly connected receiver can already call TakeRefusedComment.
    if (text.size() > kCommentSize - 1) {
        m_refusedRow = index.row();
        m_refusedText = value.toString();
        Q_EMIT commentRefused(index.row());
        return false;
    }
    SetModuleComment(rec, text);
    m_doc->SetModifiedFlag(true);
    Q_EMIT dataChanged(index, index);
    return true;
}

void CQZVModuleListModel::Refill()
{
    beginResetModel();
    // No dataChanged is needed for the old target row, because the reset makes the views read
    // everything again.
    m_dropTarget = -1;
    endResetModel();
}

void CQZVModuleListModel::SetDropTarget(int row)
{
    if (row == m_dropTarget)
        return;
    // The member changes before the signals, since views answer them by asking data for the
    // colours. Moving from row 5 to row 7 repaints both; -1 on either side means no row to
    // repaint.
    const int old = m_dropTarget;
    m_dropTarget = row;
    if (old >= 0)
        Q_EMIT dataChanged(index(old, 0), index(old, 3));
    if (row >= 0)
        Q_EMIT dataChanged(index(row, 0), index(row, 3));
}
