#pragma once

#include <QString>
#include <QStringList>

namespace vela::db {

// A statement with ":NAME" parameters turned into Firebird's positional "?" markers.
// Text inside quotes and comments is left alone.
struct NamedSql
{
    QString positional;
    QStringList names; // one entry per "?", upper case; a name may repeat

    static NamedSql parse(const QString &sql);
};

} // namespace vela::db
