#pragma once
// The sizing every video window shares: the picture area made the
// picture's size or half of it (242, 243) or the whole screen (244), the
// toolbar strip shown or hidden at the bottom, and the picture's
// proportions kept while the user sizes the window (product value
// "KeepVideoAspect", default on).

#include "core/messages/CCmdTarget.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

class VideoWindowSizer
{
public:
    static constexpr UINT ID_SIZE_50 = 242;
    static constexpr UINT ID_SIZE_100 = 243;
    static constexpr UINT ID_FULL_SCREEN = 244;

    /// \a pictureArea: where \a window shows the picture at its present
    /// size; \a pictureSize: the picture's own size (empty: none yet).
    VideoWindowSizer(QWidget& window, std::function<QRect()> pictureArea, std::function<QSize()> pictureSize);

    /// Registers 242, 243 and 244 and their marks on \a map.
    void AddCommands(CCommandMap& map);
    /// The picture area is made the picture's size over \a divisor, the
    /// top-left kept; a maximised window is restored first.
    void SizeToPicture(int divisor);
    /// True when the picture area is the picture's size over \a divisor.
    bool IsPictureSize(int divisor) const;
    /// The strip of \a height at the bottom shown or hidden: a window that
    /// is not maximised grows or shrinks by it, and "ToolBar" of \a section
    /// keeps the choice. The caller lays the window out again.
    void ShowStrip(bool on, int height, const QString& section);
    /// Runs a sizing by code (placement, layout): it is not corrected, and
    /// the next user sizing starts from the size it leaves.
    void SizeByCode(const std::function<void()>& change);
    /// From the window's resizeEvent, before it lays out: a sizing \a byUser
    /// is corrected to the picture's proportions.
    void Resized(bool byUser);

    /// The window size after the user sized it from \a old to \a now, the
    /// picture area then being \a area: a change of the height alone sets
    /// the area's width from its height, any other the height from the
    /// width; the frame and the strip stay outside the area.
    static QSize KeepAspect(QSize old, QSize now, QSize area, QSize picture);

private:
    QWidget& m_window;
    std::function<QRect()> m_pictureArea;
    std::function<QSize()> m_pictureSize;
    bool m_byCode = false;
    QSize m_lastSize;
};
