#pragma once
// A vector picture (SVG), played into a rectangle with CDC::PlayMetaFile:
// the head drawings of the impedance and overscale windows, logos.

#include "platform/WinTypes.h"

#include <QString>

#include <memory>

class QSvgRenderer;

class CEmfImage
{
public:
    CEmfImage();
    // Loads a picture file (or a ":/" resource path).
    explicit CEmfImage(const QString& fileName);
    ~CEmfImage();
    CEmfImage(const CEmfImage&) = delete;
    CEmfImage& operator=(const CEmfImage&) = delete;

    // Loads the program's vector picture of that number (":/res/EMF/<id>");
    // false, leaving the picture empty, when there is none.
    bool LoadResource(UINT id);
    bool Load(const QString& fileName);

    // The picture to play, null when loading failed.
    QSvgRenderer* GetHandle() const { return m_picture.get(); }

private:
    std::unique_ptr<QSvgRenderer> m_picture;
};
