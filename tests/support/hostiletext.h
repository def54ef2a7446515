#pragma once

#include "masters/mastereditor.h"
#include "masters/mastertable.h"

#include <QString>
#include <QStringList>

namespace vela::test {

// Text as users and files bring it (tests/data/hostile-text.json): quotes, SQL, LIKE wildcards,
// backslashes, NUL and control characters, line breaks and tabs, characters outside the basic
// plane, vendor and half-width characters, 10 kB strings, nothing but spaces.
QStringList hostileTexts();

// A row name that shows the value without breaking the test log.
QString printable(const QString &text);

// A stored text is the typed one, or a cut of it when the typed one does not fit its column.
bool keptOrCut(const QString &stored, const QString &typed);

// A row of the master with every text field typed as `typed`, the parent's and the other
// required fields 1 and the code left to the editor.
masters::MasterRecord typedRecord(const masters::MasterTable &table, const QString &typed);

} // namespace vela::test
