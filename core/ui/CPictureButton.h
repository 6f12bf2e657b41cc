#pragma once
// A push button that paints a picture (shown pressed while the button is
// clicked or held pressed by the program) or else its caption in the
// status-bar font (shown pressed only when held pressed), composed off
// screen without flicker.

#include "core/drawing/CDibDC.h"
#include "core/drawing/CMaskedBitmap.h"

#include <QAbstractButton>

#include <memory>

class CPictureButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CPictureButton(QWidget* parent = nullptr);
    ~CPictureButton() override;

    // The caption, place, owner and id (the object name); with a bitmap id
    // the button paints that bitmap, its own picture.
    bool Create(const QString& caption, const QRect& rect, QWidget* parent, UINT id, UINT bitmapId = 0);
    // The picture shown (not owned; null: the caption); redrawn on change.
    void SetPicture(const CMaskedBitmap* picture);
    const CMaskedBitmap* GetPicture() const { return m_pPicture; }
    // Holds the button pressed, whatever the mouse does; redrawn on change.
    void SetPressed(bool pressed);
    bool IsPressed() const { return m_bPressed; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CDibDC m_dc;
    std::unique_ptr<CMaskedBitmap> m_pOwnPicture;
    const CMaskedBitmap* m_pPicture = nullptr;
    bool m_bPressed = false;
};
