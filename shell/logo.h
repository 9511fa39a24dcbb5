#pragma once
// The maker's logo at the right end of the toolbar row: shows the maker's web address in the
// status bar while the mouse is over it and opens it in the browser when clicked.

#include <QAbstractButton>
#include <QPixmap>

class CMainFrame;

class CLogo : public QAbstractButton
{
    Q_OBJECT

public:
    explicit CLogo(CMainFrame *frame);

    void LoadLogo(int bitmapId);
    void SetBitmap(const QPixmap &bitmap) { m_bitmap = bitmap; }
    void FitToBitmap();
    // Moves the logo to the right end of the top toolbar row; hides it while a toolbar reaches it.
    void PlaceInFrame(CMainFrame *frame);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    CMainFrame *m_frame = nullptr;
    QPixmap m_bitmap;
    bool m_tracking = false;
};
