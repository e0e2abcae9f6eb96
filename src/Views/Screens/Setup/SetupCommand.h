#pragma once

#include "ES/ESCatalog.h"

#include <QString>
#include <QStringList>

// The terminal command of the setup screen, for a person to paste into a
// shell. Pure functions of their arguments.
namespace SetupCommand {

// "sudo eslogger", the select part, a blank, the preset's names (only those
// in `supported`, in the preset's order, unless `supported` is empty), " > "
// and the output path as outputArgument gives it. The select part is empty
// for an empty prefix, else " --select " and the prefix single-quoted (a
// prefix of blanks counts).
QString command(
    ESPreset preset, const QStringList& supported, const QString& selectPrefix, const QString& outputPath);

// The output path as the shell must receive it to write exactly that file:
// unchanged when made only of letters, digits and _ . / + , : @ -; else
// single-quoted, with a leading "~/" left outside the quotes so the shell
// still expands it. Nothing typed ever runs as a command ($(…), ;, `).
QString outputArgument(const QString& path);

} // namespace SetupCommand
