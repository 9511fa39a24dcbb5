/*
 * Runs the global replace in a worker thread while a modal dialog shows its progress. The worker's
 * callbacks are queued to the dialog, so its widgets are touched on the UI thread only. The
 * worker's end notice and the Cancel button both lead to OnCancel, which waits for the worker,
 * takes its total and closes the dialog. RunGlobalReplaceCommand asks for the texts beforehand and
 * reports the count afterwards.
 */
#include "projectbuild/dialogs/progressdlg.h"

#include "platform/codepage.h"
#include "project/dialogs/globalfinddlg.h"
#include "ui/uimessagebox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr int kWaitForWorker = 120000;

} // namespace

CProgressDlg::CProgressDlg(QWidget *parent, GlobalReplaceSettings settings)
    : QDialog(parent), m_settings(std::move(settings))
{
    setWindowTitle(QStringLiteral("Global Replace"));
    m_object = new QLabel(this);
    m_object->setObjectName(QStringLiteral("2048"));
    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("2049"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("2050"));
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *line = new QHBoxLayout;
    line->addWidget(m_object, 1);
    line->addWidget(m_percent);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(line);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, &CProgressDlg::reject);
    // The replace starts once the dialog runs.
    QMetaObject::invokeMethod(this, &CProgressDlg::OnOK, Qt::QueuedConnection);
}

CProgressDlg::~CProgressDlg()
{
    // The worker's callbacks hold this, so it is asked to stop and waited for before the members
    // go.
    m_worker.RequestStop();
    m_worker.Wait(kWaitForWorker);
}

void CProgressDlg::reject()
{
    OnCancel();
}

void CProgressDlg::OnOK()
{
    const bool started = m_worker.Start(
        m_settings,
        [this](const GlobalReplaceProgress &progress) {
            QMetaObject::invokeMethod(this, [this, progress] { ShowProgress(progress); }, Qt::QueuedConnection);
        },
        [this] { QMetaObject::invokeMethod(this, &CProgressDlg::OnCancel, Qt::QueuedConnection); });
    if (!started) {
        UiMessageBox("Failed to create thread.", MB_ICONSTOP);
        // Makes a later OnCancel return at once; the count stays 0.
        m_ended = true;
        QDialog::reject();
    }
}

void CProgressDlg::OnCancel()
{
    // Only the first call does the work: after a Cancel, the worker's own queued end notice finds
    // m_ended set.
    if (m_ended)
        return;
    m_ended = true;
    m_worker.RequestStop();
    m_cancel->setEnabled(false);
    m_worker.Wait(kWaitForWorker);
    // Read after the wait, so replacements made while the worker was finishing are counted too.
    m_count = m_worker.Total();
    // The base class is named because the dialog's own reject would only lead back here.
    QDialog::reject();
}

void CProgressDlg::ShowProgress(const GlobalReplaceProgress &progress)
{
    m_object->setText(plat::fromAnsi(progress.objectText));
    m_percent->setText(plat::fromAnsi(progress.percentText));
    m_bar->setRange(0, progress.range);
    m_bar->setValue(progress.position);
}

int RunGlobalReplaceCommand(QWidget *parent)
{
    CGlobalReplaceDlg ask(parent);
    if (ask.exec() != QDialog::Accepted)
        return -1;
    // The default argument reads the replace settings at this call, thus after the question was
    // accepted.
    CProgressDlg progress(parent);
    progress.exec();
    char text[100];
    std::snprintf(text, sizeof text, "%d occurrence(s) have been replaced.", progress.GetReplaceCount());
    UiMessageBox(text, MB_ICONINFORMATION);
    return progress.GetReplaceCount();
}
