#pragma once
// The picture shown at start-up without a document argument: it goes on its 5-second timer, on
// the first key or mouse-button press anywhere in the program, or when a message box is shown,
// and as it goes it offers the start-up wizard.

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>

class CSplashWnd : public QWidget
{
    Q_OBJECT

public:
    static void SetSplashEnabled(bool enabled);
    static bool IsSplashEnabled();
    // Creates and paints the splash when enabled and none exists.
    static void ShowSplash(QWidget *parent = nullptr);
    // Destroys the splash and offers the wizard; nothing without a splash.
    static void HideSplash();
    // The one splash window, or null.
    static CSplashWnd *Instance();
    // 1 when a key or mouse-button press hid the splash (the press is then consumed).
    static int FilterSplashMessage(QEvent *event);
    // Where the wizard command goes when the splash closes (the main window's command routing).
    static void SetWizardPoster(std::function<void()> poster);

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    explicit CSplashWnd(QWidget *parent);
    ~CSplashWnd() override;

    QPixmap m_bitmap;
    int m_timerId = 0;
};
