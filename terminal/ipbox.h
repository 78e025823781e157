#pragma once

#include "terminal/serveraddress.h"

#include <QString>
#include <QWidget>
#include <array>

class IpField;
class QFrame;

// The entry field for an IPv4 address: four fields of 0 to 255 with dots between them, and the
// address as one dotted-quad text with a format check when it is set.
class ipBox : public QWidget
{
    Q_OBJECT
public:
    // Why a write of the address was refused; number 0 means it was taken.
    struct Error
    {
        int number = 0;
        QString description;
        bool isError() const { return number != 0; }
    };
    static constexpr int ERROR_FORMAT = ServerAddress::ERROR_FORMAT;
    // The numbers of the number conversion: not a number, and outside 0 to 255.
    static constexpr int ERROR_TYPE_MISMATCH = ServerAddress::ERROR_TYPE_MISMATCH;
    static constexpr int ERROR_OVERFLOW = ServerAddress::ERROR_OVERFLOW;
    static constexpr int FIELD_COUNT = ServerAddress::FIELD_COUNT;

    explicit ipBox(QWidget* parent = nullptr);

    // The four fields in decimal joined by "."; a blank field reads 0.
    QString Address() const;
    // Leaves the shown address unchanged when it returns an error; the rule is ServerAddress's.
    Error setAddress(const QString& NewIP);
    // Names the box and its four fields ("…第1段" to "…第4段") for a screen reader.
    void setAccessibleNames(const QString& subject);
    // How often the first character of nChar occurs in lzExpr.
    static int CountIF(const QString& lzExpr, const QString& nChar);

    IpField* field(int index) const { return m_fields.at(index); }
    QFrame* control() const { return m_control; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateTextBox();

    QFrame* m_control = nullptr;
    std::array<IpField*, FIELD_COUNT> m_fields{};
};
