#pragma once
#include <QFile>
#include <QProcess>
#include <QString>

// The built program started with env and an address where no server
// answers, run to its end as a program that cannot start ends.
struct BuiltProgramRun {
  bool ended = false;
  QProcess::ExitStatus status = QProcess::CrashExit;
  int exitCode = -1;
  QString errors;  // what it wrote on its standard error

  static QString path() { return QStringLiteral(WENLO_BUILD_DIR) + "/wenlo"; }

  static BuiltProgramRun start(const QProcessEnvironment& env, int waitMs) {
    BuiltProgramRun run;
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(path(), {"--api", "http://127.0.0.1:9/api.php"});
    run.ended = app.waitForFinished(waitMs);
    run.status = app.exitStatus();
    run.exitCode = app.exitCode();
    run.errors = QString::fromLocal8Bit(app.readAllStandardError());
    return run;
  }
};
