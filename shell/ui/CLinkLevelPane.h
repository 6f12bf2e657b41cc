#pragma once
// The status bar's device pane: five bars for the radio link's level
// (green up to the level, white above it; none without a radio link),
// then the device's name.

#include "shell/ui/CStatusPane.h"

class CLinkLevelPane : public CStatusPane
{
    Q_OBJECT
public:
    explicit CLinkLevelPane(QWidget* parent = nullptr);

    /// -1: no radio link, no bars.
    void SetLinkLevel(int level);
    int GetLinkLevel() const { return m_nLinkLevel; }

    /// The pixels the bars take in a pane \a height high.
    static int BarsWidth(int height);
    /// Bar \a i (1..5) of a pane with \a rect.
    static QRect BarRect(const QRect& rect, int i);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nLinkLevel = -1;
};
