#pragma once

#include "trayicon.h"

#include <QList>

// Test stand-in for the desktop's tray: records every show and hide, lets a test click.
class FakeTrayBackend : public TrayBackend
{
    Q_OBJECT
public:
    struct Call
    {
        enum Kind
        {
            Show,
            Hide,
            Message
        };
        Kind kind = Show;
        QIcon icon;           // Show only
        QString tip;          // Show only; Message: the title
        QString text;         // Message only
        bool warning = false; // Message only
    };

    using TrayBackend::TrayBackend;

    void show(const QIcon& icon, const QString& tip) override;
    void hide() override;
    bool available() const override { return m_available; }
    void showMessage(const QString& title, const QString& text, bool warning) override;
    void setMenuEntries(const QStringList& entries) override { m_menuEntries = entries; }
    QStringList menuEntries() const { return m_menuEntries; }
    // As if the user chose the menu entry with this text; false when there is none.
    bool chooseMenuEntry(const QString& text)
    {
        const qsizetype index = m_menuEntries.indexOf(text);
        if (index >= 0)
            emit menuEntryChosen(int(index));
        return index >= 0;
    }

    void setAvailable(bool available) { m_available = available; }
    // As if the user clicked the icon with the left button.
    void clickLeft() { emit leftClicked(); }

    const QList<Call>& calls() const { return m_calls; }
    // Icons on the desktop now: 0 or 1.
    int iconsShown() const { return m_visible ? 1 : 0; }
    // The picture and tip of the icon shown now (of the last show).
    QIcon currentIcon() const { return m_icon; }
    QString currentTip() const { return m_tip; }

private:
    QList<Call> m_calls;
    bool m_available = true;
    bool m_visible = false;
    QIcon m_icon;
    QString m_tip;
    QStringList m_menuEntries;
};
