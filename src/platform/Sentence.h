#pragma once

#include <QString>

namespace Sentence {

// A reason the system gives ("Permission denied", "File too large") at the
// end of one of the program's messages, which all end as sentences do.
inline QString ended(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.endsWith(QLatin1Char('.')) || trimmed.endsWith(QLatin1Char('!'))
        || trimmed.endsWith(QLatin1Char('?')))
        return trimmed;
    return trimmed + QLatin1Char('.');
}

} // namespace Sentence
