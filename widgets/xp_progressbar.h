/*
 * Holds an integer range and a position, at first 0 to 100 and 0, which the setters check against
 * each other and paintEvent turns into a bar.
 */
#pragma once

#include <QWidget>

// The progress bar that shows the terminal's connection steps.
class Xp_ProgressBar : public QWidget
{
    Q_OBJECT
public:
    explicit Xp_ProgressBar(QWidget* parent = nullptr);

    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Value() const { return m_value; }
    void setMin(int value);
    void setMax(int value);
    void setValue(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
};
