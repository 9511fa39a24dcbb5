/*
 * Holds the process-wide hooks through which the document reaches its dialogs and uploads, and
 * frees what an upload left behind.
 */
#include "terminal/model/qzvdocservices.h"

#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvuploadjob.h"

CQZVDocServices &CQZVDocServices::instance()
{
    static CQZVDocServices services;
    return services;
}

int CQZVDocServices::showMessage(const std::string &text, unsigned type) const
{
    if (!messageBox)
        return QZVMsg::IdOk;
    return messageBox(text, type);
}

void CQZVDocServices::freeUpload(QZVUploadJob &job) const
{
    // Pointers are cleared as they are freed, so whatever the receiver took must already be null
    // in the job.
    for (ModuleRecord *&rec : job.modules) {
        FreeModule(rec);
        rec = nullptr;
    }
    if (job.descriptions) {
        FreeParamItemArray(job.descriptions, job.descriptionCount);
        job.descriptions = nullptr;
    }
    for (TraceEntry *&entry : job.traceEntries) {
        if (entry && freeTraceEntry)
            freeTraceEntry(entry);
        entry = nullptr;
    }
}
