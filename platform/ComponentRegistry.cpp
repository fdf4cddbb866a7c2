/*
 * Keeps a registration file that maps class names to library paths, one "class,library" line each.
 * Every change reads the whole file, edits the list and writes it back as a whole. CreateComponent
 * looks up the class's library, checks that the file exists and where it lies, loads it as a Qt
 * plugin and asks its factory for the object. It then hands the object, together with its loader,
 * to a ZorbelComponent. RegisterComponentLibrary loads a library by path or bare name and calls
 * its registration entry point.
 */
#include "platform/ComponentRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>
#include <QSaveFile>
#include <vector>

#include "platform/ProgramFolder.h"

namespace platform {
namespace {

// One line of the file. The class name is trimmed; the library is kept exactly as written after
// the comma.
struct Entry {
    std::string className;
    std::string library;
};

// The path bytes are decoded as the local file-name encoding.
QString Q(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

bool SameClass(const std::string& a, const std::string& b) {
    // Names are compared case-blind, so "Foo.Bar" and "foo.bar" name the same class.
    return QString::fromLatin1(a.c_str()).compare(QString::fromLatin1(b.c_str()), Qt::CaseInsensitive) == 0;
}

std::vector<Entry> ReadEntries(const std::string& programFolder) {
    std::vector<Entry> entries;
    QFile file(Q(RegistrationFile(programFolder)));
    // A missing or unreadable file reads as no entries, so the first write creates it.
    if (!file.open(QIODevice::ReadOnly)) return entries;
    const QByteArray all = file.readAll();
    for (QByteArray line : all.split('\n')) {
        // Lines may end in LF or CRLF.
        if (line.endsWith('\r')) line.chop(1);
        const qsizetype comma = line.indexOf(',');
        // Blank lines, lines without a comma and lines starting with one are skipped.
        if (comma <= 0) continue;
        entries.push_back({line.left(comma).trimmed().toStdString(), line.mid(comma + 1).toStdString()});
    }
    return entries;
}

ComponentCreation Failed(CreateStatus status, long number, const std::string& why) {
    ComponentCreation c;
    c.status = status;
    c.error = RunError{number, why};
    return c;
}

// The two registration entry points, one given the program folder and one given nothing; each
// returns 0 on success.
typedef long (*RegisterIn)(const char*);
typedef long (*Register)();

}  // namespace

std::string RegistrationFile(const std::string& programFolder) { return programFolder + "/Components.reg"; }

namespace {

Result<void> WriteEntries(const std::string& programFolder, const std::vector<Entry>& entries) {
    QByteArray text;
    for (const Entry& e : entries) text += QByteArray::fromStdString(e.className + "," + e.library + "\r\n");
    // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile file(Q(RegistrationFile(programFolder)));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return RunError{errs::PermissionDenied, "Cannot write " + RegistrationFile(programFolder) + ": " +
                                                    file.errorString().toStdString()};
    return {};
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // A path that names no existing file has an empty canonical form, so it matches only when the
    // text is identical.
    const QString ca = QFileInfo(Q(a)).canonicalFilePath(), cb = QFileInfo(Q(b)).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

}  // namespace

Result<void> WriteRegistration(const std::string& programFolder, const std::string& className,
                               const std::string& libraryFile) {
    std::vector<Entry> entries = ReadEntries(programFolder);
    // Every entry for the class, in any case, is dropped, and the new entry goes last.
    std::erase_if(entries, [&](const Entry& e) { return SameClass(e.className, className); });
    entries.push_back({className, libraryFile});
    return WriteEntries(programFolder, entries);
}

Result<void> RemoveRegistration(const std::string& programFolder, const std::string& className,
                                const std::string& libraryFile) {
    std::vector<Entry> entries = ReadEntries(programFolder);
    const size_t before = entries.size();
    std::erase_if(entries,
                  [&](const Entry& e) { return SameClass(e.className, className) && SameFile(e.library, libraryFile); });
    // When nothing matched, the file is not rewritten.
    if (entries.size() == before) return {};  // nothing of ours to remove
    return WriteEntries(programFolder, entries);
}

std::string RegisteredLibrary(const std::string& programFolder, const std::string& className) {
    for (const Entry& e : ReadEntries(programFolder))
        if (SameClass(e.className, className)) return e.library;
    return {};
}

ComponentCreation CreateComponent(const std::string& className) {
    using namespace errs_component;
    const std::string library = RegisteredLibrary(ProgramFolder(), className);
    if (library.empty())
        return Failed(CreateStatus::NotRegistered, CantCreateObject, "Class " + className + " is not registered");
    if (!QFileInfo::exists(Q(library)))
        return Failed(CreateStatus::NotRegistered, CantCreateObject,
                      "The library " + library + " registered for " + className + " is missing");
    // The registration file lies in the program folder with what mail and users write; a library
    // it names there (and not beside the program) is never loaded.
    const QString libraryDir = QFileInfo(Q(library)).canonicalPath();
    // A library is refused only when its folder is the program folder and that is not also the
    // library folder; libraries in any other folder pass this check.
    if (libraryDir == QFileInfo(Q(ProgramFolder())).canonicalFilePath() &&
        libraryDir != QFileInfo(Q(LibraryFolder())).canonicalFilePath())
        return Failed(CreateStatus::LoadFailed, CantCreateObject,
                      "The library " + library + " registered for " + className +
                          " lies in the program's data folder; libraries are loaded only from " + LibraryFolder());
    // The loader is shared, so it can be handed to the ZorbelComponent along with the object.
    auto loader = std::make_shared<QPluginLoader>(Q(library));
    QObject* root = loader->instance();
    if (!root)
        return Failed(CreateStatus::LoadFailed, CantCreateObject,
                      "Cannot load " + library + ": " + loader->errorString().toStdString());
    auto* factory = qobject_cast<IComponentFactory*>(root);
    if (!factory)
        return Failed(CreateStatus::WrongInterface, NoSuchInterface, library + " is not a component library");
    // The factory gets the class name and the program folder, and returns null for a class it
    // lacks.
    std::unique_ptr<IZorbelComponent> object(factory->CreateObject(className, ProgramFolder()));
    if (!object)
        return Failed(CreateStatus::WrongInterface, NoSuchInterface, library + " has no class " + className);
    ComponentCreation c;
    c.status = CreateStatus::Ok;
    c.component = std::make_unique<ZorbelComponent>(std::move(object), std::move(loader));
    return c;
}

bool RegisterComponentLibrary(const std::string& library) {
    std::vector<QString> candidates;
    // A name with a slash is a path used as it is. A bare name "x" becomes "libx.so" in the
    // library folder, then "x" for the system's search.
    if (library.find('/') != std::string::npos) {
        candidates.push_back(Q(library));
    } else {
        const QString file = QStringLiteral("lib") + Q(library) + QStringLiteral(".so");
        candidates.push_back(Q(LibraryFolder()) + '/' + file);
        candidates.push_back(Q(library));  // the system's library search
    }
    for (const QString& candidate : candidates) {
        // Missing paths are skipped, while the bare name goes straight to QLibrary.
        if (candidate.contains('/') && !QFileInfo::exists(candidate)) continue;
        QLibrary lib(candidate);
        if (!lib.load()) continue;
        const std::string folder = ProgramFolder();
        // The entry that takes the folder is tried first. The first candidate that loads decides
        // the result, even when it has neither entry point.
        if (auto in = reinterpret_cast<RegisterIn>(lib.resolve("DllRegisterServerIn"))) return in(folder.c_str()) == 0;
        if (auto plain = reinterpret_cast<Register>(lib.resolve("DllRegisterServer"))) return plain() == 0;
        return false;
    }
    return false;
}

}  // namespace platform
