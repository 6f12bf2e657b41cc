#pragma once
// Stands in for the EEG view in a new record's window until records and
// their views are part of the build: an empty pane that tells the main
// window when its window becomes active, as the view does, so that the
// view toolbar shows.

#include <QWidget>

class CEmptyView : public QWidget
{
    Q_OBJECT
public:
    explicit CEmptyView(QWidget* parent = nullptr);
    ~CEmptyView() override;

protected:
    bool event(QEvent* event) override;

private:
    void HookFrame();
    void OnFrameStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);

    QMetaObject::Connection m_frameConnection;
};
