/*
 * Shortens header labels that do not fit with an ellipsis, through a proxy style that changes only
 * the label's text and leaves the drawing to the base style.
 */
#include "core/ui/ElidedHeaderLabels.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionHeader>

#include <algorithm>

namespace {

class ElidingHeaderStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (element != CE_HeaderLabel || !header) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // Room as the label is laid out: beside its picture, in bold while
        // its section is highlighted.
        int room = header->rect.width();
        // A section 100 wide with a 16 pixel icon and a margin of 4 leaves 80 for the text.
        if (!header->icon.isNull())
            room -= pixelMetric(PM_SmallIconSize, option, widget) + pixelMetric(PM_HeaderMargin, option, widget);
        QFont font = painter->font();
        if (header->state & State_On)
            font.setBold(true);
        const QString text = QFontMetrics(font).elidedText(header->text, Qt::ElideRight, std::max(room, 0));
        // The label is taken by value, as the option is const and only the copy's text may change.
        const auto draw = [&](auto label) {
            label.text = text;
            QProxyStyle::drawControl(element, &label, painter, widget);
        };
        // Tried first, since copying a V2 option as the plain type would cut off its extra fields.
        if (const auto* v2 = qstyleoption_cast<const QStyleOptionHeaderV2*>(option))
            draw(*v2);
        else
            draw(*header);
    }
};

} // namespace

void ElideHeaderLabels(QHeaderView* header)
{
    // Made by name to get a base style of its own: a proxy given the application's style object
    // would take ownership of it.
    auto* style = new ElidingHeaderStyle(QApplication::style()->name());
    // setStyle does not take ownership, so the header is made the parent that deletes the style.
    style->setParent(header);
    header->setStyle(style);
}
