#pragma once
// The window kept for a summary of the record's events; it shows nothing
// yet. The view's command 33904 hands it the view and shows or hides it.

#include "core/ui/CListToolWnd.h"

class QWidget;

class EventsSummaryWnd : public CListToolWnd
{
    Q_OBJECT
public:
    explicit EventsSummaryWnd(QWidget* owner);

    void SetView(QWidget*) {}
    void SetDocumentPath(const QString&) {}
};
