#pragma once
// What a document asks of each of its views.

#include "platform/WinTypes.h"

class CObject;

class CDocumentView
{
public:
    virtual ~CDocumentView() = default;

    /// The document changed; \a hint says how (core/messages/UpdateHints.h).
    /// \a sender is the view that caused it, or null.
    virtual void OnUpdate(CDocumentView* sender, UINT hint, CObject* hintObject) = 0;
};
