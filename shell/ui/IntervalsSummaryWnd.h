#pragma once
// The window kept for a summary of the record's intervals; it shows nothing
// yet. The view's command 33906 hands it the view and shows or hides it.

#include "core/ui/CListToolWnd.h"

class QWidget;

class IntervalsSummaryWnd : public CListToolWnd
{
    Q_OBJECT
public:
    explicit IntervalsSummaryWnd(QWidget* owner);

    void SetView(QWidget*) {}
    void SetDocumentPath(const QString&) {}
};
