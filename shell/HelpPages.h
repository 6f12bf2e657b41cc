#pragma once
// The help pages by the topic ids of the help calls. A window's topic is
// kWindowTopicBase plus its resource id (the main window 128, a record
// window 129); English topics carry kEnglishBit, and their pages lie in
// "en/", the others in "ru/".

#include "platform/WinTypes.h"

#include <QString>

namespace HelpPages {

constexpr DWORD kEnglishBit = 0x4000;
constexpr DWORD kWindowTopicBase = 0x20000;

/// The page of \a topic, relative to the help folder; the contents of its
/// language when the topic has no page of its own.
QString TopicPage(DWORD topic);
/// The contents page in English or Russian.
QString ContentsPage(bool english);
/// True when \a topic has a page of its own.
bool HasTopic(DWORD topic);

} // namespace HelpPages
