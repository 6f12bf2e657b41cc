/*
 * Turns a topic id into a page path by a small table, with one bit of the id choosing the language
 * folder.
 */
#include "shell/HelpPages.h"

namespace {

struct Topic {
    DWORD id;
    const char* page;
};
constexpr Topic kTopics[] = {
    {HelpPages::kWindowTopicBase + 128, "main-window.html"},
    {HelpPages::kWindowTopicBase + 129, "record-window.html"},
};

const char* pageOf(DWORD topic)
{
    // The language bit is masked out before comparing, so one entry serves both languages: 0x20080
    // and 0x24080 both find "main-window.html", under "ru/" and "en/".
    for (const Topic& t : kTopics)
        if (t.id == (topic & ~HelpPages::kEnglishBit))
            return t.page;
    return nullptr;
}

QString inLanguage(bool english, const char* page)
{
    return (english ? QStringLiteral("en/") : QStringLiteral("ru/")) + QLatin1String(page);
}

} // namespace

namespace HelpPages {

QString TopicPage(DWORD topic)
{
    const char* page = pageOf(topic);
    return inLanguage((topic & kEnglishBit) != 0, page ? page : "index.html");
}

QString ContentsPage(bool english)
{
    return inLanguage(english, "index.html");
}

bool HasTopic(DWORD topic)
{
    return pageOf(topic) != nullptr;
}

} // namespace HelpPages
