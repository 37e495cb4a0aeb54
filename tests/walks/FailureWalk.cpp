/*
 * Builds and checks the failure walk. Walk has the path's prepare fill a template folder, copies
 * it to a "before" and an "after" folder, and runs the operation once on "after" with no failures
 * to count its file calls and record the finished state. It then runs again on a fresh copy of the
 * template for each n, failing the nth call, and compares the result with the template or the
 * finished state. Each state is checked by the engine's table check and by asking indexed and
 * scanned queries the same question. CheckWithOtherReaders later reads all kept folders with two
 * Python libraries. Sessions are released after each run, so no files are held open and later
 * reads start from disk.
 */
#include "FailureWalk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

#include "CatalogTestFiles.h"
#include "store/TFolderDB.h"
#include "store/dbf/TableRepair.h"
#include "store/sql/VtabIndexes.h"

namespace walk {

namespace {

// When this path does not exist, CheckWithOtherReaders only sets a note and leaves every report
// unchanged.
const QString kPython = QStringLiteral("/usr/bin/python3");

// What each reader makes of every table under the folders given: rows and a digest of their
// values, or the kind of error.
const char* const kReadersScript = R"PY(
import sys, os, json, hashlib
out = {}
try:
    import dbfread, dbf
except ImportError as e:
    print(json.dumps({'missing': str(e)}))
    sys.exit(0)
def digest(rows):
    return 'rows:%d:%s' % (len(rows), hashlib.md5(json.dumps(rows, default=str, ensure_ascii=False).encode()).hexdigest())
def with_dbfread(path):
    try:
        t = dbfread.DBF(path, load=True, char_decode_errors='strict')
        return digest([list(r.values()) for r in t.records])
    except Exception as e:
        return 'error:' + type(e).__name__
def with_dbf(path):
    try:
        t = dbf.Table(path)
        t.open(mode=dbf.READ_ONLY)
        rows = [[r[n] for n in t.field_names] for r in t if not dbf.is_deleted(r)]
        t.close()
        return digest(rows)
    except Exception as e:
        return 'error:' + type(e).__name__
for folder in sys.argv[1:]:
    tables = {}
    for base, dirs, files in os.walk(folder):
        for f in files:
            if f.lower().endswith('.dbf'):
                path = os.path.join(base, f)
                tables[os.path.relpath(path, folder)] = {'dbfread': with_dbfread(path), 'dbf': with_dbf(path)}
    out[folder] = tables
print(json.dumps(out))
)PY";

// Each target is the entry's path relative to from, placed under to. Hidden entries are included,
// so dot-named index files travel with their tables, and folders are made even when empty, so
// Snapshot sees the same folders in the copy.
void CopyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir base(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + u'/' + base.relativeFilePath(path);
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

// Closes the engine's files on every folder of a state, so that a walk of a thousand runs
// does not keep a thousand sessions open.
void ReleaseSessions(const QString& root) {
    // Releases root itself as well as every subfolder under it, hidden ones included.
    ReleaseFolderSession(root);
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) ReleaseFolderSession(it.next());
}

// Marks "+" for a key only in now, "~" for a key whose bytes differ, and "-" for a key only in
// before, joined by spaces. For example, now {a, b changed} and before {b, c} give "+a ~b -c".
// QMap keys come sorted, and removals always follow.
QString Differences(const Files& now, const Files& before) {
    QStringList lines;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!before.contains(it.key()))
            lines << QStringLiteral("+") + it.key();
        else if (before.value(it.key()) != it.value())
            lines << QStringLiteral("~") + it.key();
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!now.contains(it.key())) lines << QStringLiteral("-") + it.key();
    return lines.join(QStringLiteral(" "));
}

// Used in folder names and problem labels.
QString ModeName(Mode mode) {
    return mode == Mode::EveryCall ? QStringLiteral("eio") : QStringLiteral("full");
}

// In FullDisk the nth write is cut short and the one after it fails with NoSpace, so the write
// runs out of room partway through.
void PlanFor(fs::FaultPlan& plan, Mode mode, int n) {
    if (mode == Mode::EveryCall) {
        plan.fail(n, fs::Fault::IoError);
    } else {
        plan.fail(n, fs::Fault::Short, fs::maskOf(fs::Op::Write));
        plan.fail(n + 1, fs::Fault::NoSpace, fs::maskOf(fs::Op::Write));
    }
}

// An exception counts as a reported failure, as WritePath::run allows, and it does not stop the
// walk.
bool RunQuietly(const WritePath& path, const QString& root) {
    try {
        return path.run(root);
    } catch (...) {
        return false;
    }
}

// Every index file of a state answers as a scan of its table does, read by a session that
// has never seen the folder.
void CheckIndexes(const QString& root, const QString& label, QStringList& problems) {
    // Index files start with a dot, so Hidden is needed to list them.
    QDirIterator it(root, {QStringLiteral(".*.idx")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString folder = QFileInfo(path).path();
        const QStringList parts = QFileInfo(path).fileName().split(u'.');  // "", table, column, "idx"
        const QString table = parts.value(1), column = parts.value(2);
        // The release before the read makes TFolderDB start a session that has never seen the
        // folder. The release after it keeps the folder from staying open.
        ReleaseFolderSession(folder);
        try {
            TFolderDB db(folder);
            auto answers = [&](const QString& sql) {
                TMyQuerySlot slot;
                db.OpenQuery(sql, slot, false);
                QStringList rows;
                // Records are numbered from 1. Only the first column is collected, in the order
                // the query returns them.
                for (int r = 0; r < slot->Query->RecordCount(); ++r) {
                    slot->Query->SetRecNo(r + 1);
                    rows << slot->Query->Fields(0).AsString();
                }
                return rows;
            };
            // Asks for the row count and for the rowids of rows holding the column's minimum. The
            // inner min uses +column, so only the outer comparison can use the index.
            QStringList questions{QStringLiteral("select count(*) from %1"),
                                  QStringLiteral("select rowid from %1 where %2 = (select min(+%2) from %1)")};
            for (const QString& q : questions) {
                const QString indexed = q.arg(table, column);
                // The same question, read from the records: a unary plus keeps the index out.
                QString scanned = indexed;
                // With table t and column c, the scan becomes "select count(*) from t where +c is
                // null or +c is not null". That condition is true for every row, so it does not
                // change the count, but it makes the engine read each record.
                if (scanned.startsWith(QStringLiteral("select count(*)")))
                    scanned += QStringLiteral(" where +%1 is null or +%1 is not null").arg(column);
                // Turns "where c = (...)" into "where +c = (...)". The count question has no such
                // text and is left as it was.
                scanned.replace(QStringLiteral(" where %1 =").arg(column), QStringLiteral(" where +%1 =").arg(column));
                // The lists are compared in order, so both the rowids and their order must match.
                if (answers(indexed) != answers(scanned))
                    problems << QStringLiteral("%1: %2 disagrees with its table: %3").arg(label, QFileInfo(path).fileName(), indexed);
            }
        } catch (const std::exception& e) {
            // A state whose index cannot be opened or queried is recorded with its label, and the
            // walk goes on to the next index file.
            problems << QStringLiteral("%1: %2 cannot be read: %3").arg(label, QFileInfo(path).fileName(), QString::fromUtf8(e.what()));
        }
        ReleaseFolderSession(folder);
    }
}

// Our engine reads every table of a state: header, records and memo references.
void CheckTables(const QString& root, const QString& label, QStringList& problems) {
    // Both spellings of the extension are listed. Hidden files are not included.
    QDirIterator it(root, {QStringLiteral("*.dbf"), QStringLiteral("*.DBF")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString table = it.next();
        // An empty result means the table read without a problem.
        const QString problem = dbf::CheckTable(table);
        if (!problem.isEmpty()) problems << QStringLiteral("%1: %2 is damaged: %3").arg(label, QDir(root).relativeFilePath(table), problem);
    }
}

}  // namespace

// Index files are caches: their bytes record the table's time of change, and a run may rebuild
// one; what counts is that they agree with their tables (CheckIndexes).
Files Snapshot(const QString& root) {
    Files files = testfiles::Snapshot(root);
    for (auto it = files.begin(); it != files.end();)
        it = IsIndexFileName(it.key().section(u'/', -1)) ? files.erase(it) : std::next(it);
    return files;
}

WalkReport Walk(const WritePath& path, Mode mode, const QString& workRoot) {
    WalkReport report;
    report.path = path.name;
    report.mode = mode;
    // With workRoot "/w", path "append" and EveryCall, the folders are "/w/append-eio-template",
    // "-before", "-after", "-1", "-2" and so on.
    const QString prefix = workRoot + u'/' + path.name + u'-' + ModeName(mode) + u'-';
    const QString tmpl = prefix + QStringLiteral("template");
    QDir().mkpath(tmpl);
    path.prepare(tmpl);
    // The sessions are released so the engine has closed the template's files before it is copied.
    ReleaseSessions(tmpl);
    report.before = prefix + QStringLiteral("before");
    CopyTree(tmpl, report.before);
    report.after = prefix + QStringLiteral("after");
    CopyTree(tmpl, report.after);
    {
        fs::FaultPlan counting;
        // This plan fails nothing, so it only counts calls. The scope ends before the release and
        // the snapshot, so those calls are not counted.
        fs::ScopedFaultPlan installed(counting);
        if (!RunQuietly(path, report.after)) report.problems << QStringLiteral("fails without any failure injected");
        report.calls = counting.calls();
    }
    ReleaseSessions(report.after);
    // The template is the state a failed run must leave untouched. "done" is the state of a run
    // without failures.
    const Files before = Snapshot(tmpl);
    const Files done = Snapshot(report.after);
    // By default the operation counts as wholly done only when every file equals the finished
    // state exactly.
    const auto wholly = path.wholly ? path.wholly
                                    : [](const QString&, const Files& files, const Files& d) { return files == d; };

    // The walk ends at the first n the run never reaches. That folder matches a run without
    // failures, so it is removed. The limit of 100000 caps the walk.
    for (int n = 1; n < 100000; ++n) {
        const QString root = prefix + QString::number(n);
        CopyTree(tmpl, root);
        fs::FaultPlan plan;
        PlanFor(plan, mode, n);
        bool ok;
        {
            fs::ScopedFaultPlan installed(plan);
            ok = RunQuietly(path, root);
        }
        ReleaseSessions(root);
        if (plan.injected() == 0) {
            QDir(root).removeRecursively();
            break;
        }
        ++report.injected;
        const std::vector<fs::Op> trace = plan.trace();
        // In EveryCall the nth traced call is the one that failed. In FullDisk the mask makes it a
        // write.
        const fs::Op failed = mode == Mode::FullDisk ? fs::Op::Write : trace.at(size_t(n - 1));
        // The label holds the path name, the mode name, n and the failed call's name in
        // parentheses.
        const QString label = QStringLiteral("%1 %2 #%3 (%4)")
                                  .arg(path.name, ModeName(mode))
                                  .arg(n)
                                  .arg(QString::fromLatin1(fs::OpName(failed)));
        const Files files = Snapshot(root);
        // A success after a failure is allowed only if the operation is wholly done, and the kind
        // of call it absorbed is recorded.
        if (ok) {
            ++report.absorbed;
            report.absorbedCalls << QString::fromLatin1(fs::OpName(failed));
            if (!wholly(root, files, done))
                report.problems << label + QStringLiteral(": reported success, not wholly done: ") + Differences(files, done);
        } else if (files != before && !wholly(root, files, done)) {
            report.problems << label + QStringLiteral(": reported failure, files changed: ") + Differences(files, before);
        }
        // Every state is checked, whatever the run reported, and its folder is kept for the
        // readers.
        CheckTables(root, label, report.problems);
        CheckIndexes(root, label, report.problems);
        report.folders << root;
    }
    return report;
}

void CheckWithOtherReaders(std::vector<WalkReport>& reports, QString& note) {
    if (!QFileInfo::exists(kPython)) {
        note = QStringLiteral("no ") + kPython;
        return;
    }
    // The script file lasts until this function returns, which is after Python has finished.
    QTemporaryFile script;
    script.open();
    script.write(kReadersScript);
    script.flush();
    QStringList folders;
    // The script keys its output by each folder argument as given, so reports can look up their
    // folders directly.
    for (const WalkReport& r : reports) folders << r.before << r.after << r.folders;
    QProcess python;
    python.start(kPython, QStringList{script.fileName()} + folders);
    // Waits up to ten minutes for the script to finish.
    python.waitForFinished(600000);
    const QJsonObject all = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // The script prints only this key when either library fails to import.
    if (all.contains(QStringLiteral("missing"))) {
        note = QStringLiteral("python readers missing: ") + all.value(QStringLiteral("missing")).toString();
        return;
    }
    for (WalkReport& r : reports) {
        const QJsonObject before = all.value(r.before).toObject();
        const QJsonObject after = all.value(r.after).toObject();
        for (const QString& folder : r.folders) {
            const QJsonObject tables = all.value(folder).toObject();
            // Table keys are paths relative to their folder, so the same key finds the table in
            // the before and after states.
            for (auto t = tables.constBegin(); t != tables.constEnd(); ++t) {
                const QJsonObject readers = t.value().toObject();
                for (const QString& reader : {QStringLiteral("dbfread"), QStringLiteral("dbf")}) {
                    const QString got = readers.value(reader).toString();
                    const QString was = before.value(t.key()).toObject().value(reader).toString();
                    const QString will = after.value(t.key()).toObject().value(reader).toString();
                    // Each reading is "rows:N:digest" or "error:Type". It is accepted only if it
                    // equals that reader's result before or after. For example, "error:ValueError"
                    // against "rows:3:…" before and "rows:4:…" after is a problem. A table missing
                    // from both shows "none".
                    if (got != was && got != will)
                        r.problems << QStringLiteral("%1: %2 reads %3 as %4 (before: %5, after: %6)")
                                          .arg(QFileInfo(folder).fileName(), reader, t.key(), got,
                                               was.isEmpty() ? QStringLiteral("none") : was,
                                               will.isEmpty() ? QStringLiteral("none") : will);
                }
            }
        }
    }
}

}  // namespace walk
