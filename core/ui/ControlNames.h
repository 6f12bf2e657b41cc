#pragma once
// A dialog's control is named by its control id, so that code and tests
// find it by the id.

#include <QString>

/// Names \a widget by its control id and returns it.
template <class T>
T* Named(T* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}
