/*
 * Turns view requests, taken up at the next update, and the user's visibility switch into at most
 * one visible toolbar.
 */
#include "shell/CToolbarMode.h"

std::optional<CToolbarMode::Visibility> CToolbarMode::Update(bool childActive)
{
    // Without an active child, a view's pending request is dropped.
    if (!childActive)
        m_nRequestedToolbarMode = kMain;
    if (m_nRequestedToolbarMode == m_nToolbarMode)
        return std::nullopt;
    m_nToolbarMode = m_nRequestedToolbarMode;
    return Current();
}

CToolbarMode::Visibility CToolbarMode::ToggleVisible()
{
    m_bToolbarVisible = !m_bToolbarVisible;
    return Current();
}

CToolbarMode::Visibility CToolbarMode::Current() const
{
    return {m_bToolbarVisible && m_nToolbarMode == kMain, m_bToolbarVisible && m_nToolbarMode == kView};
}
