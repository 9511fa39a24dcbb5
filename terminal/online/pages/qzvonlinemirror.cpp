/*
 * Attaches terminal data to a document by making the holder its child object: Of finds that child
 * or creates it, and Qt deletes it along with the document. The item list is owned here and freed
 * on replacement and in the destructor.
 */
#include "terminal/online/pages/qzvonlinemirror.h"

#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include <algorithm>

CQZVOnlineMirror::CQZVOnlineMirror(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("CQZVOnlineMirror"));
}

CQZVOnlineMirror::~CQZVOnlineMirror()
{
    FreeParamItemArray(m_configInfoSets, m_configInfoCount);
}

CQZVOnlineMirror &CQZVOnlineMirror::Of(CQZVKonfDoc &doc)
{
    if (auto *mirror = doc.findChild<CQZVOnlineMirror *>(QString(), Qt::FindDirectChildrenOnly))
        return *mirror;
    auto *mirror = new CQZVOnlineMirror(&doc);
    // A full refresh kept the information block in the document.
    if (doc.m_configData.size() >= sizeof mirror->m_systemInfo)
        std::copy_n(doc.m_configData.begin(), sizeof mirror->m_systemInfo, mirror->m_systemInfo);
    return *mirror;
}

// Passing the list already held changes nothing, not even the count; null empties the mirror.
void CQZVOnlineMirror::SetConfigInfoSets(ParamItem *items, int count)
{
    if (items == m_configInfoSets)
        return;
    FreeParamItemArray(m_configInfoSets, m_configInfoCount);
    m_configInfoSets = items;
    m_configInfoCount = items ? count : 0;
}
