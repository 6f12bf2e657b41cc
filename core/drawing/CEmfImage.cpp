/*
 * Keeps one QSvgRenderer per object; the constructor and LoadResource both go through Load, which
 * drops the old picture before trying the new one.
 */
#include "core/drawing/CEmfImage.h"

#include "core/drawing/PictureFiles.h"

#include <QSvgRenderer>

CEmfImage::CEmfImage() = default;

CEmfImage::CEmfImage(const QString& fileName)
{
    Load(fileName);
}

// Defined here because deleting the QSvgRenderer needs its complete type.
CEmfImage::~CEmfImage() = default;

bool CEmfImage::LoadResource(UINT id)
{
    return Load(FindPictureResource(QStringLiteral("EMF"), id));
}

bool CEmfImage::Load(const QString& fileName)
{
    m_picture.reset();
    if (fileName.isEmpty())
        return false;
    auto picture = std::make_unique<QSvgRenderer>(fileName);
    if (!picture->isValid())
        return false;
    m_picture = std::move(picture);
    return true;
}
