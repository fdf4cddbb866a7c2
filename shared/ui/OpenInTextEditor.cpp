/*
 * Starts the first listed editor found on PATH, detached, with the file as its only argument.
 */
#include "shared/ui/OpenInTextEditor.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

bool OpenInTextEditor(const std::string& file) {
    // Tried in this order; the first one installed shows the file.
    for (const char* editor : {"gnome-text-editor", "gedit", "mousepad", "kate", "kwrite", "xed", "pluma",
                               "featherpad", "leafpad", "xedit"}) {
        const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(editor));
        if (exe.isEmpty()) continue;
        // The first editor found decides the result: if it fails to start, the later ones are not
        // tried.
        return QProcess::startDetached(exe, {QFile::decodeName(file.c_str())});
    }
    return false;
}
