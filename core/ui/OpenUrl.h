#pragma once

class QUrl;

// Opens \a url with the desktop's program for it, started so that it holds
// none of the files open here; false when none could be started.
bool OpenUrl(const QUrl& url);
