// Reads one file the way the app does, for measuring what refusing a hostile file costs in time
// and memory (bench/hostile-files.sh runs it under /usr/bin/time). Exits 0 when the file was
// read, 2 when it was refused; the message goes to stderr.
#include "backends/replay/SessionFile.h"
#include "backends/sim/SimWorldFile.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/StringsTable.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    using namespace vantri;
    if (argc != 3) {
        std::cerr << "usage: hostile_file_check defaults|strings|world|session FILE\n";
        return 64;
    }
    const std::string kind = argv[1];
    const std::string path = argv[2];
    std::string problem;
    if (kind == "defaults") {
        NSUserDefaults::setProblemHandler(
            [&problem](NSUserDefaultsProblem, const std::string& message) { problem = message; });
        NSUserDefaults store(path);
    } else if (kind == "strings") {
        const FileContents file = readFileWithLimit(path, kMaxStringsFileBytes, "a strings file");
        const StringsTable table =
            file.error.empty() ? parseStringsTable(file.text, path) : StringsTable{};
        problem = !file.error.empty() ? file.error : table.errors.empty() ? "" : table.errors[0];
    } else if (kind == "world") {
        problem = loadSimWorld(path).error;
    } else if (kind == "session") {
        problem = loadRecordedSession(path).error;
    } else {
        std::cerr << "unknown kind " << kind << '\n';
        return 64;
    }
    if (problem.empty()) {
        return 0;
    }
    std::cerr << problem << '\n';
    return 2;
}
