#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

// Centres a top-level window by its frame once the window manager has framed it: before that
// only the inner size is known, so the first placement sits half the frame's extra size off.
class FrameCentring : public QObject
{
    Q_OBJECT
public:
    // Stops watching when no frame has come this many milliseconds after the first show
    // (no window manager: the inner placement is already the centred one).
    static constexpr int FRAME_WAIT = 5000;
    // A look at the frame this many milliseconds after the show, for a manager that frames
    // the window without a move the window sees.
    static constexpr int RECHECK = 250;

    // Places window centred by its inner size now and by its frame once framed; the
    // centring lives as a child of window.
    static void install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FrameCentring(QWidget* window);
    void centreByFrame();
    void stop();

    QWidget* m_window = nullptr;
    QTimer m_recheck;
    QTimer m_giveUp;
};
