#pragma once

#include "widgets/xp_progresspictures.h"

#include <QImage>
#include <QWidget>

// The progress bar that shows the terminal's connection steps, drawn from stored pictures.
class Xp_ProgressBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Min READ Min WRITE setMin)
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(int Value READ Value WRITE setValue)
    Q_PROPERTY(int Style READ Style WRITE setStyle)
    Q_PROPERTY(int ProgressLook READ ProgressLook WRITE setProgressLook)

public:
    static constexpr int FRAME_EDGE = 3;    // pixels of frame on each side
    static constexpr int START_X = 4;       // pixels; first block and group position
    static constexpr int BLOCK_STEP = 10;   // pixels from one fill block to the next
    static constexpr int GROUP_STEP = 5;    // pixels the moving group advances per value
    static constexpr int GROUP_BLOCK = 4;   // pixels; width of a moving-group block
    static constexpr int GROUP_RESTART = 2; // pixels; group position after a wrap

    explicit Xp_ProgressBar(QWidget* parent = nullptr);

    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Value() const { return m_value; }
    int Style() const { return m_style; }
    int ProgressLook() const { return m_progressLook; }

    // A rejected set shows its message box and keeps the old value.
    void setMin(int value);
    void setMax(int value);
    // Draws at once on success.
    void setValue(int value);
    using QWidget::setStyle;
    // 0 = proportional fill, any other value = moving group; stored only.
    void setStyle(int style);
    // 0 to 7 choose a picture set; any other value keeps the current pictures.
    void setProgressLook(int look);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reset();
    void drawValue();
    void drawFill();
    void drawGroup();
    void drawPicture(const QImage& picture, int x, int width);

    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    int m_style = 0;
    int m_progressLook = 0;

    ProgressPictures::Set m_pc = ProgressPictures::master();
    QImage m_blank = ProgressPictures::blank();
    QImage m_img = ProgressPictures::img();

    // What has been drawn; the widget paints only from this.
    QImage m_canvas;
    int m_nextX = START_X;
    int m_lastDrawn = 0;
    bool m_filled = false;
    int m_groupX = START_X;
};
