#include "cuttexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

namespace {
constexpr int LINE_EDIT_MARGIN = 2; // pixels QLineEdit keeps on each side of its text

int Widest(const QFontMetrics& metrics, const QString& text)
{
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = qMax(width, metrics.horizontalAdvance(line));
    return width;
}

// The room a control gives its text in pixels, or -1 for no control with a text of its own.
int Room(QWidget* widget, QString* text)
{
    QStyle* style = widget->style();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->wordWrap() || label->text().isEmpty())
            return -1;
        *text = label->text();
        return label->contentsRect().width() - 2 * label->margin();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (button->text().isEmpty())
            return -1;
        *text = button->text();
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        if (qobject_cast<QCheckBox*>(button))
            return style->subElementRect(QStyle::SE_CheckBoxContents, &option, button).width();
        if (qobject_cast<QRadioButton*>(button))
            return style->subElementRect(QStyle::SE_RadioButtonContents, &option, button).width();
        const int shift = style->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, button);
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width() -
               2 * shift;
    }
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        if (field->text().isEmpty())
            return -1;
        *text = field->text();
        QStyleOptionFrame option;
        option.initFrom(field);
        option.lineWidth = field->hasFrame()
                               ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field)
                               : 0;
        const QRect contents = style->subElementRect(QStyle::SE_LineEditContents, &option, field);
        const QMargins margins = field->textMargins();
        return contents.width() - margins.left() - margins.right() - 2 * LINE_EDIT_MARGIN;
    }
    if (auto* list = qobject_cast<QComboBox*>(widget)) {
        // An editable list's text is its edit field's, checked as a field.
        if (list->isEditable() || list->currentText().isEmpty())
            return -1;
        *text = list->currentText();
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = false;
        option.currentText = list->currentText();
        return style
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list)
            .width();
    }
    return -1;
}

const char* const THEMED_CLASSES[] = {"QPushButton",  "QLabel",      "QCheckBox",
                                      "QRadioButton", "QLineEdit",   "QComboBox",
                                      "QTableView",   "QHeaderView", "QPlainTextEdit"};
} // namespace

QStringList CutTexts(QWidget* window)
{
    QStringList cut;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window))
            continue;
        QString text;
        const int width = Room(widget, &text);
        if (width < 0)
            continue;
        const int needed = Widest(widget->fontMetrics(), text);
        if (needed > width) {
            const QString name = widget->objectName().isEmpty()
                                     ? QLatin1String(widget->metaObject()->className())
                                     : widget->objectName();
            cut << QStringLiteral("%1: %2 (%3 > %4 px)").arg(name, text).arg(needed).arg(width);
        }
    }
    return cut;
}

DesktopFont::DesktopFont(qreal points) : m_original(QApplication::font())
{
    QFont font = m_original;
    font.setPointSizeF(points);
    // This must come before the loop: setting the font without a class name drops the per-class
    // fonts.
    QApplication::setFont(font);
    for (const char* className : THEMED_CLASSES)
        QApplication::setFont(font, className);
}

DesktopFont::~DesktopFont()
{
    // Without a class name the per-class fonts go too.
    QApplication::setFont(m_original);
}
