#pragma once

#include <QString>
#include <QWidget>

// The captioned panel that frames every group of controls in both windows.
class XPContainer : public QWidget
{
    Q_OBJECT
public:
    explicit XPContainer(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption = QStringLiteral("XPContainer");
};
