// Starts or stops the private Firebird instance the database tests use.
#include "app/localserver.h"
#include "testdatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString verb = args.value(1);
    QTextStream err(stderr);
    if (verb == QLatin1String("stop")) {
        vela::app::LocalServer::stop(vela::test::testServerRoot(), vela::test::testServerPort());
        return 0;
    }
    if (verb != QLatin1String("start")) {
        err << "usage: vela_testserver start|stop\n";
        return 2;
    }
    vela::app::LocalServer::Options options;
    options.root = vela::test::testServerRoot();
    // The tests keep their files here even when another build's server already answers.
    QDir().mkpath(options.root);
    options.port = vela::test::testServerPort();
    options.password = vela::test::testServerPassword();
    try {
        vela::app::LocalServer(options).ensureRunning();
    } catch (const vela::app::ServerError &e) {
        err << e.message() << '\n';
        return 1;
    }
    return 0;
}
