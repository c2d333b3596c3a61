#pragma once

// The command line that starts the window: `jotterly [--new-note] [FILE]`.
// Its help (`jotterly --help`) also lists the subcommands.

#include <QCommandLineParser>
#include <QString>

namespace commandline {

inline const QString kNewNoteOption = QStringLiteral("new-note");

void describeWindowCommandLine(QCommandLineParser& parser);

}  // namespace commandline
